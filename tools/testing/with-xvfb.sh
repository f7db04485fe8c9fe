#!/usr/bin/env bash
# Runs one command under a private X server of its own (the editor tests draw and take mouse
# events), then stops the server. Without Xvfb the command runs as it is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wm-atoms.sh"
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
intern_wm_atoms
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
