# Shared helpers for the program tests: a private X server and a private home folder.
# Source this file; it defines start_xvfb, wait_for_window and cleanup.

XVFB_PID=""
TEST_HOME=""

start_xvfb() {
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIP: Xvfb is not installed"
        exit 77
    fi
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        if [ -s "$fdfile" ]; then break; fi
        sleep 0.1
    done
    local display
    display=$(head -n1 "$fdfile")
    rm -f "$fdfile"
    if [ -z "$display" ]; then
        echo "FAIL: Xvfb did not start"
        exit 1
    fi
    export DISPLAY=":$display"
    TEST_HOME=$(mktemp -d)
    export HOME="$TEST_HOME"
}

# wait_for_window TITLE SECONDS: succeeds once a top-level window with exactly that name exists.
wait_for_window() {
    local title="$1" seconds="$2"
    local tries=$((seconds * 10))
    for _ in $(seq 1 "$tries"); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"$title\": ("; then return 0; fi
        sleep 0.1
    done
    return 1
}

cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
    if [ -n "$TEST_HOME" ]; then rm -rf "$TEST_HOME"; fi
}
trap cleanup EXIT
