#!/usr/bin/env bash
# Runs one command under a private X server of its own (the editor tests draw and take mouse
# events), then stops the server. Without Xvfb the command runs as it is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-launch.sh"
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
launch_xvfb
"$@"
status=$?
if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
exit $status
