#!/usr/bin/env bash
# Installs, builds and starts Morvane (pass --fx to start Morvane FX instead).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="Morvane_artefacts/Release/Standalone/Morvane"
target="Morvane_Standalone"
if [ "${1:-}" = "--fx" ]; then
    program="MorvaneFX_artefacts/Release/Standalone/Morvane FX"
    target="MorvaneFX_Standalone"
fi
bash "$root/scripts/build.sh" --target "$target"
exec "$root/build/app/$program"
