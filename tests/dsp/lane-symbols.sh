#!/usr/bin/env bash
# The voice code built for AVX2 and AVX-512 must hand the linker no weak copy of a function that
# baseline code also calls (it could pick that copy and crash an older processor), and nothing
# else in the library may use AVX registers. The AVX2 file also renders a group of four voices in
# SSE4.2 lanes (encoded with VEX there), which no baseline code may instantiate. $1 is the library.
set -euo pipefail
lib="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
ar x "$lib"

fail=0
for o in VoiceRenderAvx2.cpp.o VoiceRenderAvx512.cpp.o; do
    if [ ! -f "$o" ]; then
        echo "missing $o"
        fail=1
        continue
    fi
    bad="$(nm -C "$o" | awk '$2 == "W"' | grep -v -e 'xsimd::avx2' -e 'xsimd::sse4_2' -e 'xsimd::avx512f' || true)"
    if [ -n "$bad" ]; then
        echo "$o emits weak functions not keyed on its instruction set:"
        echo "$bad"
        fail=1
    fi
done
for o in *.o; do
    case "$o" in VoiceRenderAvx*) continue ;; esac
    if objdump -d --no-show-raw-insn "$o" | grep -q -E '%[yz]mm'; then
        echo "$o uses AVX registers"
        fail=1
    fi
    if nm -C "$o" | grep -q 'xsimd::sse4_2'; then
        echo "$o has code keyed on the SSE4.2 lanes of the AVX2 file"
        fail=1
    fi
done
exit "$fail"
