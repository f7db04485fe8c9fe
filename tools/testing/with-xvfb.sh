#!/usr/bin/env bash
# Runs one command under a private X server of its own (the editor tests draw and take mouse
# events), then stops the server. Without Xvfb the command runs as it is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
fdfile=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
    if [ -s "$fdfile" ]; then break; fi
    sleep 0.05
done
display=$(head -n1 "$fdfile")
rm -f "$fdfile"
if [ -n "$display" ]; then export DISPLAY=":$display"; fi
# A server without a window manager lacks the window-manager atoms, and JUCE then sends requests
# naming atom 0 for every top-level window it opens (a pop-up menu, say), which X answers with a
# fatal error. Interning them here stands in for a window manager; -noreset keeps them after
# xprop disconnects.
if [ -n "$display" ] && command -v xprop >/dev/null 2>&1; then
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
        xprop -root -f "$atom" 8s -set "$atom" x >/dev/null 2>&1
    done
fi
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
