# Shared helpers for the program tests: a private X server and a private home folder.
# Source this file; it defines require_tools, start_xvfb, start_jack, start_window_manager,
# write_jack_settings, wait_for_window and cleanup.

here_common=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here_common/xvfb-launch.sh"

XVFB_PID=""
TEST_HOME=""
WM_PID=""

# require_tools TOOL...: skips the test (status 77) where one of the programs is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

start_xvfb() {
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIP: Xvfb is not installed"
        exit 77
    fi
    if ! launch_xvfb; then
        echo "FAIL: Xvfb did not start"
        exit 1
    fi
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

# start_jack: a private JACK server with the dummy driver (no sound card needed); skips the test
# (status 77) where JACK is missing or cannot start.
JACK_PID=""
start_jack() {
    if ! command -v jackd >/dev/null 2>&1; then
        echo "SKIP: jackd is not installed"
        exit 77
    fi
    export JACK_DEFAULT_SERVER="morvane-test-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    # Servers that start at the same moment race for JACK's shared registry: a first client can
    # be refused, or the new server can die. Ask again, and start the server again when it died.
    local attempt try
    for attempt in 1 2 3 4; do
        jackd --no-realtime -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
        JACK_PID=$!
        for try in 1 2 3 4 5; do
            if timeout 10 jack_wait -w >/dev/null 2>&1; then return 0; fi
            kill -0 "$JACK_PID" 2>/dev/null || break
            sleep 0.3
        done
        kill "$JACK_PID" 2>/dev/null; wait "$JACK_PID" 2>/dev/null
        JACK_PID=""
        sleep "0.$((RANDOM % 9 + 1))"
    done
    echo "SKIP: the JACK server could not start here"
    cat "$HOME/jackd.log"
    exit 77
}

# Makes a folder whose "libjack" is no library and prints it: a program that finds it first on
# LD_LIBRARY_PATH starts as on a machine without JACK and opens no JACK client. A client ended
# inside JACK's library, or one that cannot write (a file-size limit), can leave the lock of JACK's
# database, which every JACK client on the machine shares, held for ever.
no_jack_folder() {
    mkdir -p "$HOME/no-jack"
    printf 'no library\n' >"$HOME/no-jack/libjack.so.0"
    cp "$HOME/no-jack/libjack.so.0" "$HOME/no-jack/libjack.so"
    echo "$HOME/no-jack"
}

# write_jack_settings FILE [NAME VALUE]...: a settings file that chooses the JACK server's output
# and holds the named values given after it (no saved state, so the program starts with its first
# preset).
write_jack_settings() {
    local file="$1"
    shift
    mkdir -p "$(dirname "$file")"
    {
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '' '<PROPERTIES>' '  <VALUE name="audioSetup">' \
                      '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>' '  </VALUE>'
        while [ "$#" -ge 2 ]; do
            printf '  <VALUE name="%s" val="%s"/>\n' "$1" "$2"
            shift 2
        done
        printf '%s\n' '</PROPERTIES>'
    } >"$file"
}

# start_window_manager COMMAND...: starts a window manager and waits until it is up, that is until
# it names its check window on the root ("window id # 0x..."; with no window manager xprop says
# "no such atom on any window"); fails the test when it does not come up. cleanup stops it.
window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_window_manager() {
    local log="$HOME/$1.log"
    "$@" >"$log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 1 200); do window_manager_up && return 0; sleep 0.1; done
    echo "FAIL: $1 did not come up"
    cat "$log"
    exit 1
}

cleanup() {
    if [ -n "$WM_PID" ]; then kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; fi
    if [ -n "$JACK_PID" ]; then kill "$JACK_PID" 2>/dev/null; wait "$JACK_PID" 2>/dev/null; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
    if [ -n "$TEST_HOME" ]; then rm -rf "$TEST_HOME"; fi
}
trap cleanup EXIT
