#!/usr/bin/env bash
# Each program starts under a private X server with no sound card, keeps running with its window
# up for a few seconds, and ends cleanly (exit status 0) when asked to quit.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
start_xvfb

status=0
check_program() {
    local binary="$1" title="$2"
    local log
    log=$(mktemp)
    "$binary" >"$log" 2>&1 &
    local pid=$!

    if ! wait_for_window "$title" 30; then
        echo "FAIL: $title showed no window"
        kill -9 "$pid" 2>/dev/null
        cat "$log"
        status=1
        return
    fi
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: $title ended on its own"
        cat "$log"
        status=1
        return
    fi

    kill -INT "$pid"
    local code=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            code=$?
            break
        fi
        sleep 0.1
    done
    if [ -z "$code" ]; then
        echo "FAIL: $title did not quit within 10 s"
        kill -9 "$pid" 2>/dev/null
        status=1
    elif [ "$code" -ne 0 ]; then
        echo "FAIL: $title exited with status $code"
        cat "$log"
        status=1
    elif grep -Eqi "segmentation|abort|assert|terminate called|core dumped" "$log"; then
        echo "FAIL: $title reported a crash"
        cat "$log"
        status=1
    elif [ ! -f "$HOME/.config/$title.settings" ]; then
        echo "FAIL: $title did not store its settings file"
        status=1
    else
        echo "ok: $title started, ran and quit cleanly"
    fi
    rm -f "$log"
}

check_program "$1" "Morvane"
check_program "$2" "Morvane FX"
exit $status
