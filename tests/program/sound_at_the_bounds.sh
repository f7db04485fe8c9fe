#!/usr/bin/env bash
# A sound as large as a sound may be (the most cables, the longest name and colours), its texts
# holding a character that JUCE's JSON writer escapes as "\a", digit runs and brackets: Morvane
# restores it whole from its settings file when it starts and saves it whole when it quits, and the
# user preset saved from it is in the library at the next start (the snapshot mode loads it by its
# index, the first after the 51 factory presets, and the quit saves what it loaded).
# Arguments: Morvane, the settings writer and the state probe.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
program="$1"; make_settings="$2"; state_probe="$3"
start_xvfb

status=0
fail() { echo "FAIL: $*"; status=1; }

# run_until_quit WAIT_FOR [NAME=VALUE]...: starts Morvane with the given environment, waits for its
# window (and for the file WAIT_FOR, when one is named), then asks it to quit; fails when it shows
# no window or does not end with status 0.
run_until_quit() {
    local wait_for="$1"
    shift
    env "$@" "$program" >"$HOME/morvane.log" 2>&1 &
    local pid=$!
    if ! wait_for_window "Morvane" 30; then
        kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        return 1
    fi
    if [ -n "$wait_for" ]; then
        for _ in $(seq 1 200); do [ -s "$wait_for" ] && break; sleep 0.1; done
    fi
    sleep 1
    kill -INT "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"
}

settings="$HOME/.config/Morvane.settings"
mkdir -p "$HOME/.config"
if ! "$make_settings" --sound-at-the-bounds "$settings"; then
    echo "FAIL: the sound at the bounds could not be written and saved as a preset"
    exit 1
fi

# The sound as the state holds it: the name, then one line per cable.
given=$("$state_probe" "$settings")
if [ "$(printf '%s\n' "$given" | wc -l)" -ne 129 ] || [ "$(printf '%s\n' "$given" | head -n1 | cut -c1-20)" != "Take 20261217103000 " ]; then
    fail "the written state does not read back as a name and 128 cables"
    printf '%s\n' "$given" | head -3 | cut -c1-80
    exit 1
fi

# expect_the_sound OK_MESSAGE WHAT_FAILED WAIT_FOR [NAME=VALUE]...: after a run (run_until_quit
# with WAIT_FOR and the environment), the saved state holds the whole sound at the bounds.
expect_the_sound() {
    local ok="$1" failed="$2"
    shift 2
    if ! run_until_quit "$@"; then
        fail "Morvane did not start and quit ($failed)"
        cat "$HOME/morvane.log"
        return
    fi
    local saved
    saved=$("$state_probe" "$settings")
    if [ "$saved" != "$given" ]; then
        fail "$failed: the state holds $(printf '%s\n' "$saved" | wc -l) of 129 lines, the name $(printf '%s\n' "$saved" | head -n1 | cut -c1-24)"
    else
        echo "ok: $ok"
    fi
}

# 1. A start and a quit keep the whole sound.
expect_the_sound "Morvane restored and saved the sound at the bounds whole" "the state saved at the quit lost part of the sound" ""

# 2. At the next start the preset saved from it is listed and loads as that sound.
"$make_settings" "$settings"
expect_the_sound "the preset saved from the sound at the bounds is listed at the next start" \
                 "the first user preset is not the sound saved at the bounds" \
                 "$HOME/shot.png" MORVANE_SNAPSHOT="$HOME/shot.png" MORVANE_PRESET=51
exit $status
