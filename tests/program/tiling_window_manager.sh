#!/usr/bin/env bash
# The instrument's window under a tiling window manager (i3), with real pointer and key input:
#  1. The message a start gives after a start that never finished opens as a dialog of the main
#     window (its window type and transient-for window say so), and i3 floats it over it: the
#     tiled window keeps the whole screen while it is open.
#  2. So do the save dialog, the question before replacing another preset's file and the
#     Audio/MIDI settings dialog.
#  3. A session that stayed tiled from start to end, quit by SIGTERM, keeps the place the session
#     before left.
# Arguments: the Morvane program.
set -u
program="$1"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"

require_tools xdotool i3 xwininfo xprop
start_xvfb
start_jack

status=0
fail() { echo "FAIL: $*"; status=1; }
settings="$HOME/.config/Morvane.settings"

# i3 with no bar and no borders: a tiled window has the whole screen, and nothing else draws.
mkdir -p "$HOME/i3"
cat >"$HOME/i3/config" <<'EOF'
# i3 config file (v4)
default_border none
default_floating_border normal
focus_follows_mouse no
mouse_warping none
EOF
start_window_manager i3 -c "$HOME/i3/config"

geometry() { # WINDOW: X Y WIDTH HEIGHT (xwininfo without a window would wait for a click)
    [ -n "$1" ] || { echo 0 0 0 0; return; }
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
# The window of that title on the screen (JUCE may have made others before it that never show).
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
stored() { grep -o "name=\"$1\" val=\"[^\"]*\"" "$settings" | sed 's/.*val="//; s/"$//'; }

open_window() {
    "$program" >>"$HOME/morvane.log" 2>&1 &
    pid=$!
    if ! wait_for_window "Morvane" 30; then
        fail "Morvane showed no window"; cat "$HOME/morvane.log"; kill -9 "$pid" 2>/dev/null; exit 1
    fi
    window=$(xdotool search --name '^Morvane$' | head -n1)
    for _ in $(seq 1 100); do tiled && break; sleep 0.1; done
    tiled || fail "i3 did not tile the window over the screen ($(geometry "$window"))"
}
tiled() { read -r _ _ w h <<<"$(geometry "$window")"; [ "$w" = 1920 ] && [ "$h" = 1080 ]; }
quit_by_sigterm() {
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# A dialog of the main window: a dialog's window type, the main window as its transient-for
# window, floating over the main window, which keeps the whole screen.
check_dialog() { # TITLE
    local dialog="" type="" owner=""
    # JUCE may make a dialog's window anew before it shows: the properties are read from the one
    # on the screen once they can be.
    for _ in $(seq 1 50); do
        dialog=$(window_named "$1")
        if [ -n "$dialog" ] && type=$(xprop -id "$dialog" _NET_WM_WINDOW_TYPE 2>/dev/null) \
           && owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR 2>/dev/null); then
            owner=$(echo "$owner" | grep -o '0x[0-9a-f]*')
            break
        fi
        dialog=""
        sleep 0.1
    done
    if [ -z "$dialog" ]; then
        fail "no \"$1\" window opened"; import -window root "$HOME/missing.png"
        [ -n "${MORVANE_SCREENSHOTS:-}" ] && cp "$HOME/missing.png" "$MORVANE_SCREENSHOTS/"
        return 1
    fi
    read -r _ _ main_w main_h <<<"$(geometry "$window")"
    read -r _ _ dialog_w dialog_h <<<"$(geometry "$dialog")"
    if ! echo "$type" | grep -q '_NET_WM_WINDOW_TYPE_DIALOG'; then
        fail "\"$1\" is no dialog window: $type"
    elif [ -z "$owner" ] || [ $((owner)) != $((window)) ]; then
        fail "\"$1\" does not belong to the main window ($window): WM_TRANSIENT_FOR ${owner:-none}"
    elif [ "$main_w,$main_h" != "1920,1080" ]; then
        fail "the main window was squeezed to ${main_w}x${main_h} while \"$1\" was open"
    elif [ "$dialog_w" -ge 1900 ] || [ "$dialog_h" -ge 1000 ]; then
        fail "\"$1\" was tiled (${dialog_w}x${dialog_h})"
    else
        echo "ok: \"$1\" floats over the main window as its dialog (${dialog_w}x${dialog_h})"
    fi
}

# Keys go to the window that has the focus, pressed and released on the keyboard: a key sent to a
# window by its id stays held down when that window closes on the press (xdotool stops at the X
# error before the release), and the X server then repeats it into the next dialog, which takes
# it at once.
wait_for_focus() { # TITLE
    local dialog; dialog=$(window_named "$1")
    for _ in $(seq 1 30); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break; sleep 0.1; done
}
key_to() { # TITLE KEY
    wait_for_focus "$1"
    xdotool key "$2"
}

# 1. The message of a start after one that never finished (its mark is there, its process gone).
write_jack_settings "$settings"
sh -c 'exit 0' & dead_pid=$!; wait "$dead_pid"
printf '%s' "$dead_pid" >"$settings.starting"
open_window
check_dialog "Settings set aside"
key_to "Settings set aside" Return
for _ in $(seq 1 50); do [ -z "$(window_named 'Settings set aside')" ] && break; sleep 0.1; done
[ -z "$(window_named 'Settings set aside')" ] || fail "Return did not close the start message"
quit_by_sigterm

# 2. The save dialog, the replace question and the settings dialog, in a session that starts with
#    the place a session under another window manager left: partly off the screen's right and
#    bottom edges, where the window opens as it was left and not pushed onto the screen.
write_jack_settings "$settings" windowX 1200 windowY 600
open_window

# In the tiled window JUCE's title bar is 26 pixels high inside its 4-pixel border, and the
# interface fills the rest's height, centred: natural coordinates to the screen's.
at() { awk -v x="$1" -v y="$2" 'BEGIN { s = 1046 / 963; printf "%d %d", (1920 - 1692 * s) / 2 + x * s, 30 + y * s }'; }
save_preset() { # NAME: SAVE, the name, Return
    read -r sx sy <<<"$(at 1059 23)"
    xdotool mousemove "$sx" "$sy" click 1
    check_dialog "Save preset"
    wait_for_focus "Save preset"
    xdotool type --delay 30 "$1"
    xdotool key Return
}
save_preset "Pad"
for _ in $(seq 1 50); do [ -z "$(window_named 'Save preset')" ] && break; sleep 0.1; done
# "Pad?" goes to the file "Pad" is in: the question comes, in a window of the same title.
save_preset "Pad?"
check_dialog "Save preset"
xdotool key Escape; sleep 0.5; xdotool key Escape
for _ in $(seq 1 50); do [ -z "$(window_named 'Save preset')" ] && break; sleep 0.1; done
import -window root "$HOME/after_save.png"

# Options (JUCE's button at the title bar's left), "Audio/MIDI Settings...".
xdotool mousemove 38 12 click 1
sleep 0.8
xdotool mousemove 100 21 click 1
check_dialog "Audio/MIDI Settings"
import -window root "$HOME/settings_dialog.png"
[ -n "${MORVANE_SCREENSHOTS:-}" ] && cp "$HOME"/*.png "$MORVANE_SCREENSHOTS/"
key_to "Audio/MIDI Settings" Escape
for _ in $(seq 1 50); do [ -z "$(window_named 'Audio/MIDI Settings')" ] && break; sleep 0.1; done

# 3. SIGTERM at the end of a session that never left the tiling.
quit_by_sigterm
place="$(stored windowX),$(stored windowY)"
if [ "$place" = "1200,600" ]; then
    echo "ok: a session that stayed tiled keeps the place of the session before"
else
    fail "a session that stayed tiled left the place $place, not 1200,600"
fi
exit $status
