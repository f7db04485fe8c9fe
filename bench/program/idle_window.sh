#!/usr/bin/env bash
# How much the open window costs when nobody touches it: Morvane runs against a JACK server with
# the dummy driver under a private X server; once its cables have settled, the CPU time of the
# message thread (the main thread: painting, timers) and of the whole process is sampled from
# /proc over a stretch of seconds. The audio runs on JACK's thread and is counted only in the
# process figure.
# Usage: bench/program/idle_window.sh PROGRAM [SECONDS]
set -u
program="$1"; seconds="${2:-20}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
start_xvfb
start_jack

write_jack_settings "$HOME/.config/Morvane.settings"

"$program" >/dev/null 2>&1 &
pid=$!
wait_for_window "Morvane" 30 || { echo "no window"; kill -9 "$pid"; exit 1; }
sleep 10 # the cables of the first preset settle

ticks() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N); m0=$(ticks "/proc/$pid/task/$pid/stat"); p0=$(ticks "/proc/$pid/stat")
sleep "$seconds"
t1=$(date +%s.%N); m1=$(ticks "/proc/$pid/task/$pid/stat"); p1=$(ticks "/proc/$pid/stat")
kill -INT "$pid"; wait "$pid" 2>/dev/null

awk -v m="$((m1 - m0))" -v p="$((p1 - p0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "idle window over %.1f s: message thread %.2f %% of one core, whole process %.2f %%\n",
           wall, 100 * m / hz / wall, 100 * p / hz / wall
}'
