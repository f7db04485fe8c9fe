#!/usr/bin/env bash
# Installs, builds and runs the whole test suite; exits non-zero when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"

# The signal-processing tests, and the tests (fuzzing included) that read saved states, preset
# files and the settings file, once more under the address and undefined-behaviour sanitizers.
# Light optimisation and line tables only: JUCE compiles in about half the time, and reports still
# name the function and line.
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=None -DMORVANE_BUILD_APPS=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake --build "$root/build-asan" --target morvane_dsp_tests morvane_parsing_tests -j "$(nproc)"
ctest --test-dir "$root/build-asan" -L "dsp|parsing" --output-on-failure -j "$(nproc)"

# The whole suite.
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
