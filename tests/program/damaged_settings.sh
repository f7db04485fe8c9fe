#!/usr/bin/env bash
# A settings file that JUCE's reader cannot take safely (an entity that names itself, text after a
# processing instruction, such an entity hidden in the device setup, a value whose elements
# JUCE's writer cannot put on one line, a value that is XML after a form feed, a FIFO) would stop
# the program at every start. Each program starts with its defaults instead, keeps the damaged
# file beside the settings file under another name, and writes a sound settings file when it quits. A sound settings file whose saved
# state is hostile is kept, and only the state is passed over, and so is one that begins with a
# byte-order mark. A start that never finished (killed here while its mark is on disk, as a crash
# or an ended hang would end it) has the next start set the settings file aside and say so once,
# on stderr and in a message window; stale temporary files of earlier saves go. What no start
# could have broken sets nothing aside: a start without an X display (it says so and ends), two
# quit requests before the window is up, and a folder at the mark's path. A value stored as deep
# elements is saved in the form it was read, so the next start keeps the file; a settings file
# that is a link stays one, and what goes aside after a start that never finished is the file it
# leads to.
# Arguments: Morvane, Morvane FX, the settings writer.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
make_settings="$3"
start_xvfb

# Some starts here are ended at any point, so the programs find no JACK library and open no JACK
# client.
LD_LIBRARY_PATH="$(no_jack_folder)${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH

status=0
# run_case BINARY TITLE NAME KIND [CONTENT]: KIND is "text" (CONTENT is the file), "fifo" or
# "state" (CONTENT is the state's XML, in an otherwise sound file).
run_case() {
    local binary="$1" title="$2" name="$3" kind="$4" content="${5:-}"
    local settings="$HOME/.config/$title.settings"
    mkdir -p "$HOME/.config"
    rm -rf "$settings" "$settings".damaged* "$settings.starting"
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
run_case "$1" "Morvane" "a value in elements JUCE cannot write on one line" text '<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="x"><a>t<b><c/></b></a></VALUE></PROPERTIES>'
# JUCE's reader passes over a form feed or a vertical tab before a value's XML, then loops for
# ever on text after a processing instruction: at the quit's save, and at the start when it is
# the device setup.
run_case "$1" "Morvane" "a value after a form feed" text '<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="note" val="&#xC;&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;"/></PROPERTIES>'
run_case "$1" "Morvane" "a device setup after a vertical tab" text '<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="audioSetup" val="&#xB;&lt;DEVICESETUP&gt;&lt;?x?&gt;b&lt;/DEVICESETUP&gt;"/></PROPERTIES>'
run_case "$2" "Morvane FX" "a self-naming entity" text "$entity"

# An old file under each temporary name, and what must stay: a fresh one, a link, other names.
stale_files() {
    local presets="$HOME/.config/Fenwright/Morvane/Presets"
    mkdir -p "$presets"
    for f in "$HOME/.config/Morvane_temp1a2b3c4d.settings" "$presets/.save-00112233aabbccdd.tmp" \
             "$HOME/.config/.save-8899aabbccddeeff.tmp" \
             "$HOME/.config/notes_temp1.settings" "$presets/.save-1.tmp" "$presets/keep.json"; do
        echo x >"$f"
        touch -d '-5 minutes' "$f"
    done
    echo x >"$HOME/.config/Morvane_temp99.settings"
    echo x >"$HOME/.config/.save-0123456789abcdef.tmp"
    ln -sf "$presets/keep.json" "$HOME/.config/Morvane_temp77.settings"
    touch -h -d '-5 minutes' "$HOME/.config/Morvane_temp77.settings"
}
check_stale_files() {
    local presets="$HOME/.config/Fenwright/Morvane/Presets"
    local f
    for f in "$HOME/.config/Morvane_temp1a2b3c4d.settings" "$presets/.save-00112233aabbccdd.tmp" \
             "$HOME/.config/.save-8899aabbccddeeff.tmp"; do
        if [ -e "$f" ]; then echo "FAIL: the stale $(basename "$f") is still there"; status=1; fi
    done
    for f in "$HOME/.config/notes_temp1.settings" "$presets/.save-1.tmp" "$presets/keep.json" \
             "$HOME/.config/Morvane_temp99.settings" "$HOME/.config/Morvane_temp77.settings" \
             "$HOME/.config/.save-0123456789abcdef.tmp"; do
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
mark="$settings.starting"

# start_until_marked BINARY LOG WHEN: starts Morvane in the background (its process id in pid)
# and succeeds once its start mark is on disk while it still runs.
start_until_marked() {
    "$1" >"$2" 2>&1 &
    pid=$!
    for _ in $(seq 1 1000); do
        [ -e "$mark" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    echo "FAIL: the start left no mark ($3)"
    kill -9 "$pid" 2>/dev/null
    status=1
    return 1
}

# normal_start BINARY LOG WHEN [MESSAGE]: starts Morvane, waits for its window (and for a message
# window of that title), then for its mark to go, and quits it.
normal_start() {
    "$1" >"$2" 2>&1 &
    local pid=$!
    if ! wait_for_window "Morvane" 30; then
        echo "FAIL: no window ($3)"
        kill -9 "$pid" 2>/dev/null
        status=1
        return 1
    fi
    if [ -n "${4:-}" ] && ! wait_for_window "$4" 10; then
        echo "FAIL: no message in a window ($3)"
        status=1
    fi
    for _ in $(seq 1 50); do [ -f "$mark" ] || break; sleep 0.1; done
    if [ -f "$mark" ]; then
        echo "FAIL: the start mark stays with the window up ($3)"
        status=1
    fi
    if ! quit_program "$pid"; then
        echo "FAIL: Morvane did not quit ($3)"
        status=1
        return 1
    fi
}

rm -rf "$settings" "$settings".damaged* "$mark"
"$make_settings" "$settings"
original=$(mktemp)
cp "$settings" "$original"
stale_files
log=$(mktemp)
if start_until_marked "$1" "$log" "to end it on"; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
fi
if [ "$status" -ne 0 ]; then
    :
elif ! cmp -s "$settings" "$original" || [ ! -e "$mark" ]; then
    echo "FAIL: the start that was ended left no mark, or changed the settings file"
    status=1
else
    check_stale_files
    for run in 1 2; do
        message=""
        [ "$run" -eq 1 ] && message="Settings set aside"
        normal_start "$1" "$log" "after a start that never finished, run $run" "$message" || break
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

# check_nothing_set_aside WHAT: after the case and a normal start, the settings file is where it
# was and nothing says a start did not finish.
check_nothing_set_aside() {
    if [ -e "$settings.damaged" ] || ! grep -q '<PROPERTIES>' "$settings"; then
        echo "FAIL: $1 had the settings file set aside"
        status=1
    elif grep -q "did not finish" "$log"; then
        echo "FAIL: the start after $1 said the last start did not finish"
        status=1
    else
        echo "ok: $1 set nothing aside"
    fi
}

# Without an X display: one line on stderr, a non-zero status, no crash, no mark. A DISPLAY that
# names no server, and no DISPLAY where no server answers at the default one.
free_display=":$((7000 + RANDOM % 2000))"
while [ -e "/tmp/.X11-unix/X${free_display#:}" ]; do free_display=":$((7000 + RANDOM % 2000))"; done
no_display_cases=("DISPLAY=$free_display")
[ -e /tmp/.X11-unix/X0 ] || no_display_cases+=("-u DISPLAY")
for how in "${no_display_cases[@]}"; do
    rm -rf "$settings" "$settings".damaged* "$mark"
    "$make_settings" "$settings"
    # shellcheck disable=SC2086
    timeout 30 env $how "$1" >"$log" 2>&1
    code=$?
    if [ "$code" -eq 0 ] || [ "$code" -eq 124 ] || [ "$code" -gt 128 ]; then
        echo "FAIL: without a display ($how) Morvane ended with status $code"
        status=1
    elif [ "$(wc -l <"$log")" -ne 1 ] || ! grep -q "X display" "$log"; then
        echo "FAIL: without a display ($how) Morvane did not say so in one line:"
        head -5 "$log"
        status=1
    elif [ -e "$mark" ]; then
        echo "FAIL: without a display ($how) Morvane left its start mark"
        status=1
    else
        normal_start "$1" "$log" "after a start without a display" && check_nothing_set_aside "a start without a display ($how)"
    fi
done

# Two quit requests before the window is up: the second ends the program, and its mark goes.
rm -rf "$settings" "$settings".damaged* "$mark"
"$make_settings" "$settings"
if start_until_marked "$1" "$log" "before two quit requests"; then
    # Apart by a moment, or the second would merge with the first while that is pending.
    kill -INT "$pid"
    sleep 0.02
    kill -INT "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: two quit requests while it started did not end Morvane"
        kill -9 "$pid" 2>/dev/null
        status=1
    elif [ -e "$mark" ]; then
        echo "FAIL: two quit requests while it started left the start mark"
        status=1
    else
        normal_start "$1" "$log" "after two quit requests" && check_nothing_set_aside "two quit requests while it started"
    fi
fi

# A folder at the mark's path: nothing is set aside, however often the program starts.
rm -rf "$settings" "$settings".damaged* "$mark"
"$make_settings" "$settings"
mkdir -p "$mark/kept"
for run in 1 2; do
    normal_start "$1" "$log" "with a folder at the mark's path (run $run)" || break
    check_nothing_set_aside "a folder at the mark's path (run $run)"
done
[ -d "$mark/kept" ] || { echo "FAIL: the folder at the mark's path was removed"; status=1; }
rm -rf "$mark"

# A byte-order mark before a sound settings file: JUCE reads past it, so the file stays.
rm -rf "$settings" "$settings".damaged*
"$make_settings" "$settings"
{ printf '\xef\xbb\xbf'; cat "$settings"; } >"$settings.new" && mv "$settings.new" "$settings"
normal_start "$1" "$log" "with a byte-order mark" && check_nothing_set_aside "a byte-order mark"

# A value stored as elements 60 levels deep with 40,000 empty leaves, 160 KB on one line: the
# program saves it in that form, and the next start keeps the file.
rm -rf "$settings" "$settings".damaged* "$mark"
"$make_settings" --multi-line-state "$settings"
deep="<VALUE name=\"deep\">$(printf '<a>%.0s' $(seq 59))$(printf '<b/>%.0s' $(seq 40000))$(printf '</a>%.0s' $(seq 59))</VALUE>"
{ grep -v '</PROPERTIES>' "$settings"; echo "$deep"; echo '</PROPERTIES>'; } >"$settings.new" && mv "$settings.new" "$settings"
given_size=$(stat -c %s "$settings")
if normal_start "$1" "$log" "with a deep value" && normal_start "$1" "$log" "after saving a deep value"; then
    check_nothing_set_aside "a deep value saved and read again"
    leaves=$(grep -o '<b/>' "$settings" | wc -l)
    size=$(stat -c %s "$settings")
    if [ "$leaves" -ne 40000 ] || [ "$size" -gt $((given_size * 2)) ]; then
        echo "FAIL: the deep value was saved with $leaves of its 40000 leaves in $size bytes (given $given_size)"
        status=1
    fi
fi

# A settings file that is a link into a dotfiles folder, after a start that never finished: the
# link stays, the file it leads to goes aside beside itself, and the next start's save writes that
# file anew through the link.
rm -rf "$settings" "$settings".damaged* "$mark" "$HOME/dotfiles"
mkdir -p "$HOME/dotfiles"
"$make_settings" "$HOME/dotfiles/morvane.xml"
cp "$HOME/dotfiles/morvane.xml" "$original"
ln -s ../dotfiles/morvane.xml "$settings"
if start_until_marked "$1" "$log" "through a link"; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    if normal_start "$1" "$log" "after a start through a link that never finished" "Settings set aside"; then
        if [ "$(readlink "$settings")" != "../dotfiles/morvane.xml" ] || [ -e "$settings.damaged" ]; then
            echo "FAIL: the link was set aside after a start that never finished"
            ls -l "$HOME/.config"
            status=1
        elif ! cmp -s "$HOME/dotfiles/morvane.xml.damaged" "$original" || ! grep -q '<PROPERTIES>' "$HOME/dotfiles/morvane.xml"; then
            echo "FAIL: the file the link leads to was not set aside beside itself and written anew"
            ls -l "$HOME/dotfiles"
            status=1
        else
            echo "ok: after a start that never finished the link stayed and the file it leads to went aside"
        fi
    fi
fi
rm -rf "$settings" "$HOME/dotfiles"

rm -f "$log" "$original"
exit $status
