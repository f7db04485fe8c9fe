#!/usr/bin/env bash
# What the user changes in the window is in the settings file within seconds, not only at quit,
# so that a kill loses none of it (under openbox, with real pointer and key input):
#  1. Unticking "Mute audio input" in Morvane FX's Audio/MIDI settings: the file says so, and
#     after a kill the next start has its input on (no bar saying it is muted).
#  2. Another audio device type chosen in Morvane's Audio/MIDI settings, and a move of the window:
#     the file holds both, and after a kill the window opens where it was moved to.
#  3. A remembered place far off every screen is not used (the window opens in the middle) and
#     is not saved again.
# Arguments: the Morvane program and the Morvane FX program.
set -u
morvane="$1"; morvane_fx="$2"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"

require_tools xdotool openbox xwininfo xprop
start_xvfb
start_jack
start_window_manager openbox

status=0
fail() { echo "FAIL: $*"; status=1; }

geometry() { # WINDOW: X Y WIDTH HEIGHT (xwininfo without a window would wait for a click)
    [ -n "$1" ] || { echo 0 0 0 0; return; }
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }
# A dialog's window on the screen (JUCE may have made others before it that never show).
dialog_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
stored() { grep -o "name=\"$2\" val=\"[^\"]*\"" "$1" 2>/dev/null | sed 's/.*val="//; s/"$//'; }
# wait_for SECONDS COMMAND...: succeeds once the command does, within that time.
wait_for() {
    local tries=$(($1 * 10)); shift
    for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

open_window() { # PROGRAM TITLE
    "$1" >"$HOME/program.log" 2>&1 &
    pid=$!
    if ! wait_for_window "$2" 30; then
        fail "$2 showed no window"; cat "$HOME/program.log"; kill -9 "$pid" 2>/dev/null; exit 1
    fi
    window=$(window_named "$2")
    # The window takes its final size once the interface is in it.
    wait_for 20 eval '[ "$(geometry "$window" | cut -d" " -f3)" -ge 1319 ]'
    sleep 1
    read -r win_x win_y win_w win_h <<<"$(geometry "$window")"
}
kill_program() { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
quit_program() {
    kill -TERM "$pid" 2>/dev/null
    wait_for 10 eval '! kill -0 "$pid" 2>/dev/null'
    kill_program
}

# Options (JUCE's button at the window's title bar), "Audio/MIDI Settings...": sets the dialog's
# window and its place and size.
top_level_windows() { xwininfo -root -children | grep -c '^ *0x'; }
open_settings_dialog() {
    # Again when a busy program missed a click.
    local menus
    for _ in 1 2 3; do
        menus=$(top_level_windows)
        xdotool mousemove --window "$window" 38 12 click 1
        wait_for 3 eval '[ "$(top_level_windows)" -gt "$menus" ]'
        sleep 0.3
        xdotool mousemove --window "$window" 100 21 click 1
        wait_for 5 eval '[ -n "$(dialog_named "Audio/MIDI Settings")" ]' && break
        xdotool key Escape
    done
    [ -n "$(dialog_named "Audio/MIDI Settings")" ] || { fail "no Audio/MIDI settings dialog opened"; return 1; }
    dialog=$(dialog_named "Audio/MIDI Settings")
    sleep 1
    read -r dx dy dw dh <<<"$(geometry "$dialog")"
}
close_settings_dialog() {
    xdotool key --window "$dialog" Escape
    wait_for 5 eval '[ -z "$(dialog_named "Audio/MIDI Settings")" ]'
}

# ---------------------------------------------------------------------------------------------
# 1. The input mute of Morvane FX.
fx_settings="$HOME/.config/Morvane FX.settings"
write_jack_settings "$fx_settings"
open_window "$morvane_fx" "Morvane FX"
muted_h=$win_h
if open_settings_dialog; then
    # "Mute audio input" heads the dialog: its tick box at the left of the row above the devices.
    xdotool mousemove $((dx + dw * 35 / 100 + 12)) $((dy + 24)) click 1
    if wait_for 8 eval '[ "$(stored "$fx_settings" shouldMuteInput)" = 0 ]'; then
        echo "ok: the unticked input mute is in the settings file within seconds"
    else
        fail "the unticked input mute did not reach the settings file ($(stored "$fx_settings" shouldMuteInput))"
    fi
    close_settings_dialog
fi
kill_program
open_window "$morvane_fx" "Morvane FX"
if [ "$win_h" -lt "$muted_h" ]; then
    echo "ok: after a kill Morvane FX starts with its input on (${win_h} high, ${muted_h} with the bar)"
else
    fail "after a kill Morvane FX starts muted again (${win_h} high, ${muted_h} with the bar)"
fi
kill_program

# 2. A device type and a place, then a kill.
settings="$HOME/.config/Morvane.settings"
write_jack_settings "$settings" windowX 300 windowY 200
open_window "$morvane" "Morvane"
if open_settings_dialog; then
    # The "Audio device type" box, then the other type in its list, with the keys.
    xdotool mousemove $((dx + 325)) $((dy + 26)) click 1
    sleep 1
    import -window root "$HOME/type_list.png"
    xdotool key Up Return
    if wait_for 8 eval '! grep -q "deviceType=\"JACK\"" "$settings" && grep -q "deviceType=" "$settings"'; then
        echo "ok: the chosen device type is in the settings file within seconds ($(grep -o 'deviceType="[^"]*"' "$settings"))"
    else
        fail "the chosen device type did not reach the settings file ($(grep -o 'deviceType="[^"]*"' "$settings"))"
    fi
    close_settings_dialog
fi
xdotool windowmove "$window" 250 160
if wait_for 8 eval '[ "$(stored "$settings" windowX),$(stored "$settings" windowY)" = 250,160 ]'; then
    echo "ok: the window's new place is in the settings file within seconds"
else
    fail "the window's new place did not reach the settings file ($(stored "$settings" windowX),$(stored "$settings" windowY))"
fi
kill_program
open_window "$morvane" "Morvane"
[ "$win_x,$win_y" = "250,160" ] || fail "after a kill the window opened at $win_x,$win_y, not where it was moved to (250,160)"
kill_program

# 3. Places far off every screen.
for far in "2147483647 100" "-100000 100" "100 2147483647"; do
    set -- $far
    write_jack_settings "$settings" windowX "$1" windowY "$2"
    open_window "$morvane" "Morvane"
    middle="$(((1920 - win_w) / 2)),$(((1080 - win_h) / 2))"
    near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
    near "$win_x" $(((1920 - win_w) / 2)) && near "$win_y" $(((1080 - win_h) / 2)) \
        || fail "the place $1,$2 gave a window at $win_x,$win_y, not in the middle ($middle)"
    wait_for 8 eval '! grep -q "val=\"$1\"" "$settings" && ! grep -q "val=\"$2\"" "$settings"' \
        || fail "the place $1,$2 is still in the settings file seconds after the start"
    quit_program
    if grep -q "val=\"$1\"\|val=\"$2\"" "$settings"; then
        fail "the place $1,$2 was saved again at quit ($(stored "$settings" windowX),$(stored "$settings" windowY))"
    elif grep -Eqi "runtime error|segmentation|abort" "$HOME/program.log"; then
        fail "the place $1,$2 gave errors: $(head -3 "$HOME/program.log")"
    else
        echo "ok: the place $1,$2 far off the screen was not used and not saved again"
    fi
done
exit $status
