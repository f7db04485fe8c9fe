#!/usr/bin/env bash
# A settings file that JUCE's reader cannot take safely (an entity that names itself, text after a
# processing instruction, such an entity hidden in the device setup, a FIFO) would stop the
# program at every start. Each program starts with its defaults instead, keeps the damaged file
# beside the settings file under another name, and writes a sound settings file when it quits.
# A sound settings file whose saved state is hostile is kept, and only the state is passed over.
# A start that never finished (made to die here) has the next start set the settings file aside
# and say so once, on stderr and in a message window; stale temporary files of earlier saves go.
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
run_case "$1" "Morvane" "an attribute without = before an instruction" state '<Morvane><PARAM x"><?a?>b"/></Morvane>'
for size in -1 -2147483648; do
    run_case "$1" "Morvane" "a saved state of size $size" text '<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="filterState" val="'"$size"'.AAAA"/></PROPERTIES>'
done
run_case "$2" "Morvane FX" "a self-naming entity" text "$entity"

# An old file under each temporary name, and what must stay: a fresh one, a link, other names.
stale_files() {
    local presets="$HOME/.config/Fenwright/Morvane/Presets"
    mkdir -p "$presets"
    for f in "$HOME/.config/Morvane_temp1a2b3c4d.settings" "$presets/.save-00112233aabbccdd.tmp" \
             "$HOME/.config/notes_temp1.settings" "$presets/.save-1.tmp" "$presets/keep.json"; do
        echo x >"$f"
        touch -d '-5 minutes' "$f"
    done
    echo x >"$HOME/.config/Morvane_temp99.settings"
    ln -sf "$presets/keep.json" "$HOME/.config/Morvane_temp77.settings"
    touch -h -d '-5 minutes' "$HOME/.config/Morvane_temp77.settings"
}
check_stale_files() {
    local presets="$HOME/.config/Fenwright/Morvane/Presets"
    local f
    for f in "$HOME/.config/Morvane_temp1a2b3c4d.settings" "$presets/.save-00112233aabbccdd.tmp"; do
        if [ -e "$f" ]; then echo "FAIL: the stale $(basename "$f") is still there"; status=1; fi
    done
    for f in "$HOME/.config/notes_temp1.settings" "$presets/.save-1.tmp" "$presets/keep.json" \
             "$HOME/.config/Morvane_temp99.settings" "$HOME/.config/Morvane_temp77.settings"; do
        if [ ! -e "$f" ]; then echo "FAIL: $(basename "$f") was removed"; status=1; fi
    done
    [ "$status" -ne 0 ] || echo "ok: only the stale temporary files were removed"
}

# quit_program PID: asks it to quit as the system does; fails when it does not end within 10 s.
quit_program() {
    kill -INT "$1"
    for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
    return 1
}

settings="$HOME/.config/Morvane.settings"
rm -rf "$settings" "$settings".damaged* "$settings.starting"
"$make_settings" "$settings"
original=$(mktemp)
cp "$settings" "$original"
stale_files
log=$(mktemp)
MORVANE_TEST_DIE_WHILE_STARTING=1 timeout 60 "$1" >"$log" 2>&1
code=$?
if [ "$code" -eq 0 ] || [ "$code" -eq 124 ]; then
    echo "FAIL: the start made to die ended with status $code"
    status=1
elif ! cmp -s "$settings" "$original" || [ ! -e "$settings.starting" ]; then
    echo "FAIL: the start that died left no mark, or changed the settings file"
    status=1
else
    check_stale_files
    for run in 1 2; do
        "$1" >"$log" 2>&1 &
        pid=$!
        if ! wait_for_window "Morvane" 30; then
            echo "FAIL: no window after a start that never finished (run $run)"
            kill -9 "$pid" 2>/dev/null
            status=1
            break
        fi
        if [ "$run" -eq 1 ] && ! wait_for_window "Settings set aside" 10; then
            echo "FAIL: no message in a window after a start that never finished"
            status=1
        fi
        for _ in $(seq 1 50); do [ -e "$settings.starting" ] || break; sleep 0.1; done
        if [ -e "$settings.starting" ]; then
            echo "FAIL: the start mark stays with the window up (run $run)"
            status=1
        fi
        if ! quit_program "$pid"; then
            echo "FAIL: Morvane did not quit after a start that never finished (run $run)"
            status=1
        fi
        said=$(grep -c "did not finish" "$log")
        if [ "$run" -eq 1 ] && [ "$said" -ne 1 ]; then
            echo "FAIL: the start after one that never finished said so $said times on stderr"
            status=1
        elif [ "$run" -eq 2 ] && [ "$said" -ne 0 ]; then
            echo "FAIL: the next start said it again"
            status=1
        fi
    done
    if ! cmp -s "$settings.damaged" "$original"; then
        echo "FAIL: the settings file of the start that never finished was not kept aside"
        status=1
    elif [ -e "$settings.damaged-2" ] || ! grep -q '<PROPERTIES>' "$settings"; then
        echo "FAIL: no sound settings file after the starts that followed"
        status=1
    else
        echo "ok: Morvane set aside the settings of a start that never finished and started once more"
    fi
fi
rm -f "$log" "$original"
exit $status
