#!/usr/bin/env bash
# Redraws the images and "ui.json" in resources/ with the artwork generator.
#
#   tools/artwork/regenerate.sh              all sixteen files
#   tools/artwork/regenerate.sh background   only the named ones (without ".png")
#   tools/artwork/regenerate.sh --preview    review pictures in build-artwork/preview instead
#
# Installs what it needs from Debian first: the project's build tools and the Inter fonts the
# panel lettering is set in.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORVANE_ARTWORK_BUILD:-$ROOT/build-artwork}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ -f "$ROOT/scripts/setup.sh" ]; then
    bash "$ROOT/scripts/setup.sh"
fi
if ! dpkg-query -W -f='${Status}' fonts-inter 2>/dev/null | grep -q "install ok installed"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends fonts-inter
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMORVANE_BUILD_APPS=OFF -DMORVANE_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" --target morvane_artwork -j4

if [ "${1:-}" = "--preview" ]; then
    mkdir -p "$BUILD/preview"
    "$BUILD/tools/morvane_artwork" "$BUILD/preview" --preview
    echo "review pictures in $BUILD/preview"
else
    "$BUILD/tools/morvane_artwork" "$ROOT/resources" "$@"
fi
