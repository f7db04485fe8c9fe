#!/usr/bin/env bash
# The real device path: Morvane runs against a JACK server (dummy driver, no sound card needed),
# restores a saved state that makes it play by itself, and its output ports carry sound at a sane
# level. Arguments: the Morvane program, the level meter and the settings writer.
set -u
program="$1"; meter="$2"; make_settings="$3"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"

start_xvfb
start_jack

mkdir -p "$HOME/.config"
if ! "$make_settings" "$HOME/.config/Morvane.settings" JACK system; then
    echo "FAIL: could not write the settings file"
    exit 1
fi

"$program" >"$HOME/morvane.log" 2>&1 &
pid=$!

result=$("$meter" Morvane: 20 2)
code=$?
kill -INT "$pid" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

if [ "$code" -ne 0 ]; then
    echo "FAIL: the program's JACK ports did not appear (meter status $code)"
    cat "$HOME/morvane.log"
    exit 1
fi
echo "measured: $result"

# Audible on both channels, but neither clipped hard nor blown up.
echo "$result" | awk '{
    for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
    ok = (v["frames"] > 48000) && (v["finite"] == 1)
    for (c = 1; c <= 2; ++c)
        ok = ok && (v["rms" c] > 0.005) && (v["rms" c] < 0.9) && (v["peak" c] <= 1.0)
    exit ok ? 0 : 1
}'
if [ $? -ne 0 ]; then
    echo "FAIL: the output level is not sane"
    exit 1
fi
echo "ok: sound came out of the JACK ports"
