#!/usr/bin/env bash
# Installs the dependencies and builds everything (programs, tests, benchmarks) into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
# As many build jobs as CMake's own CMAKE_BUILD_PARALLEL_LEVEL asks for when it is set, else one
# for every core.
cmake --build "$root/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
