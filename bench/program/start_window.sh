#!/usr/bin/env bash
# How fast Morvane starts: from launch to its first painted window under a private X server,
# against a JACK server with the dummy driver, and the CPU time the program (all its threads) has
# used by then. Each run starts the program afresh with the first preset; the medians of the runs
# are reported with the load average, since other work on the machine slows the figures.
# Usage: bench/program/start_window.sh PROGRAM FIRST_FRAME_PROBE [RUNS [PRESET_FOLDER]]
# With PRESET_FOLDER, its files are the user presets the program finds at every start.
set -u
program="$1"; probe="$2"; runs="${3:-9}"; presets="${4:-}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
start_xvfb
start_jack

if [ -n "$presets" ]; then
    mkdir -p "$HOME/.config/Fenwright/Morvane/Presets"
    cp -R "$presets/." "$HOME/.config/Fenwright/Morvane/Presets/"
fi
write_jack_settings "$HOME/.config/Morvane.settings"
"$probe" Morvane 30 "$program" >/dev/null || { echo "no window"; exit 1; } # warms the file cache

results=$(mktemp)
for _ in $(seq 1 "$runs"); do
    write_jack_settings "$HOME/.config/Morvane.settings"
    "$probe" Morvane 30 "$program" >>"$results" || { echo "no window"; rm -f "$results"; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall=$(cut -d' ' -f1 "$results" | median)
cpu=$(cut -d' ' -f2 "$results" | median)
echo "runs (s to first frame, CPU s):" $(tr '\n' ';' <"$results")
echo "start over $runs runs: first frame after $wall s (median), CPU used by then $cpu s (median);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$results"
