#!/usr/bin/env bash
# The real device path: Morvane runs against a JACK server (dummy driver, no sound card needed),
# restores a saved state that makes it play by itself, and its output ports carry sound at a sane
# level. Arguments: the Morvane program, the level meter and the settings writer.
set -u
program="$1"; meter="$2"; make_settings="$3"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"

if ! command -v jackd >/dev/null 2>&1; then
    echo "SKIP: jackd is not installed"
    exit 77
fi

start_xvfb
export JACK_DEFAULT_SERVER="morvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; cleanup' EXIT

if ! timeout 10 jack_wait -w >/dev/null 2>&1; then
    echo "SKIP: the JACK server could not start here"
    cat "$HOME/jackd.log"
    exit 77
fi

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

python3 - "$result" <<'PY'
import sys
fields = sys.argv[1].split()
values = dict(zip(fields[0::2], fields[1::2]))
frames = int(values["frames"])
ok = frames > 48000 and values["finite"] == "1"
for c in ("1", "2"):
    rms = float(values["rms" + c]); peak = float(values["peak" + c])
    # Audible, but neither clipped hard nor blown up.
    ok = ok and 0.005 < rms < 0.9 and peak <= 1.0
sys.exit(0 if ok else 1)
PY
if [ $? -ne 0 ]; then
    echo "FAIL: the output level is not sane"
    exit 1
fi
echo "ok: sound came out of the JACK ports"
