#!/usr/bin/env bash
# A settings file that JUCE's reader cannot take safely (an entity that names itself, text after a
# processing instruction, such an entity hidden in the device setup, a FIFO) would stop the
# program at every start. Each program starts with its defaults instead, keeps the damaged file
# beside the settings file under another name, and writes a sound settings file when it quits.
# A sound settings file whose saved state is hostile is kept, and only the state is passed over.
# Arguments: Morvane, Morvane FX, the settings writer.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
make_settings="$3"
start_xvfb

status=0
# run_case BINARY TITLE NAME KIND [CONTENT]: KIND is "text" (CONTENT is the file), "fifo" or
# "state" (CONTENT is the state's XML, in an otherwise sound file).
run_case() {
    local binary="$1" title="$2" name="$3" kind="$4" content="${5:-}"
    local settings="$HOME/.config/$title.settings"
    mkdir -p "$HOME/.config"
    rm -rf "$settings" "$settings".damaged*
    case "$kind" in
        text) printf '%s' "$content" >"$settings" ;;
        fifo) mkfifo "$settings" ;;
        state) "$make_settings" --state-text "$content" "$settings" ;;
    esac
    local original
    original=$(mktemp)
    [ "$kind" = fifo ] || cp "$settings" "$original"

    local log
    log=$(mktemp)
    "$binary" >"$log" 2>&1 &
    local pid=$!
    if ! wait_for_window "$title" 30; then
        echo "FAIL: $title with $name: no window"
        kill -9 "$pid" 2>/dev/null
        head -20 "$log"
        status=1
        rm -f "$log" "$original"
        return
    fi
    kill -INT "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: $title with $name did not quit"
        kill -9 "$pid" 2>/dev/null
        status=1
    elif [ "$kind" = state ]; then
        if [ -e "$settings.damaged" ]; then
            echo "FAIL: $title set a sound settings file aside ($name)"
            status=1
        else
            echo "ok: $title passed over $name"
        fi
    elif [ ! -e "$settings.damaged" ]; then
        echo "FAIL: $title did not keep the damaged file ($name)"
        status=1
    elif [ "$kind" = text ] && ! cmp -s "$settings.damaged" "$original"; then
        echo "FAIL: $title changed the damaged file ($name)"
        status=1
    elif [ ! -f "$settings" ] || ! grep -q '<PROPERTIES>' "$settings"; then
        echo "FAIL: $title wrote no new settings file after $name"
        status=1
    else
        echo "ok: $title started past $name and kept it aside"
    fi
    rm -f "$log" "$original"
}

entity='<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE PROPERTIES [<!ENTITY a "&&a;">]><PROPERTIES><VALUE name="lastStateFile" val="&a;"/></PROPERTIES>'
instruction='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><?a?>b</PROPERTIES>'
device='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="audioSetup" val="&lt;!DOCTYPE DEVICESETUP [&lt;!ENTITY a &quot;&amp;&amp;a;&quot;&gt;]&gt;&lt;DEVICESETUP deviceType=&quot;&amp;a;&quot;/&gt;"/></PROPERTIES>'

run_case "$1" "Morvane" "a self-naming entity" text "$entity"
run_case "$1" "Morvane" "a processing instruction" text "$instruction"
run_case "$1" "Morvane" "an entity in the device setup" text "$device"
run_case "$1" "Morvane" "a FIFO" fifo
run_case "$1" "Morvane" "a hostile saved state" state '<!DOCTYPE Morvane [<!ENTITY a "&&a;">]><Morvane presetName="&a;"/>'
run_case "$2" "Morvane FX" "a self-naming entity" text "$entity"
exit $status
