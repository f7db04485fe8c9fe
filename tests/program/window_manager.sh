#!/usr/bin/env bash
# The instrument's window under a window manager (openbox), with real pointer and key input:
#  0. A window opened before the window manager started is not framed by it once it comes.
#  1. A remembered place that lies on no display now gives a window in the middle of the screen;
#     a remembered place on the screen is where the window opens again.
#  2. After SAVE the dialog takes the keys: the typed name replaces the old one and Return saves
#     the preset file under it.
#  3. Dragging the resize corner to the screen's corner keeps the whole window on the screen, in
#     the interface's aspect ratio.
#  4. The jack menu opens in the editor's dark look, as the preset menu does.
#  5. A save that the file system refuses (a file-size limit, as a full disk would) keeps the
#     dialog open with the typed name and writes nothing; once writing works again, Return saves.
#  6. Maximized from openbox's window menu (Alt+Space), from the opening size and from the smallest,
#     the interface fills the screen's height, centred on the editor's dark background, and answers
#     clicks where it is drawn; restoring gives back the earlier size.
#  7. The first click on the Audio/MIDI settings dialog's "Audio device type" box opens its list,
#     also when the window it blocks got the focus back after the dialog opened, and when that
#     window was raised over it.
#  8. A window quit while maximized opens next time where it stood before it was maximized.
# Arguments: the Morvane program and the PNG probe.
set -u
program="$1"; probe="$2"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"

require_tools xdotool openbox xwininfo
start_xvfb
start_jack

status=0
fail() { echo "FAIL: $*"; status=1; }
settings="$HOME/.config/Morvane.settings"
presets="$HOME/.config/Fenwright/Morvane/Presets"

# The settings file with the JACK output and a remembered window place.
write_settings() { # X Y
    write_jack_settings "$settings" windowX "$1" windowY "$2"
}

# The window's place and size on the screen as X Y WIDTH HEIGHT.
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                  /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}

open_window() { # [COMMAND PREFIX...]
    "$@" "$program" >"$HOME/morvane.log" 2>&1 &
    pid=$!
    if ! wait_for_window "Morvane" 30; then
        fail "Morvane showed no window"; cat "$HOME/morvane.log"; kill -9 "$pid" 2>/dev/null; exit 1
    fi
    window=$(xdotool search --name '^Morvane$' | head -n1)
    # The window takes its final size once the interface is in it.
    for _ in $(seq 1 200); do
        read -r win_x win_y win_w win_h <<<"$(geometry)"
        [ "$win_w" -ge 1319 ] && [ "$win_h" -ge 751 ] && break
        sleep 0.1
    done
    sleep 2
    read -r win_x win_y win_w win_h <<<"$(geometry)"
    # The interface at its opening size sits at the bottom of the window, inside its border.
    content_x=$(((win_w - 1319) / 2))
    content_y=$((win_h - 751 - content_x))
}

stop_program() {
    kill -INT "$pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Copies a screenshot out of the private home when MORVANE_SCREENSHOTS names a folder for them.
keep_screenshot() { [ -n "${MORVANE_SCREENSHOTS:-}" ] && cp "$HOME/$1" "$MORVANE_SCREENSHOTS/$1"; return 0; }

dialog_open() { xwininfo -root -tree 2>/dev/null | grep -q '"Save preset": ('; }

# Clicks SAVE on the top bar (natural 1059, 23) and waits for the dialog.
click_save() {
    # Another click if one came before a busy program was ready for it.
    for _ in 1 2 3 4 5; do
        xdotool mousemove --window "$window" $((content_x + 1059 * 1319 / 1692)) $((content_y + 23 * 1319 / 1692)) click 1
        for _ in $(seq 1 30); do dialog_open && break; sleep 0.1; done
        dialog_open && break
    done
    dialog_open || { import -window root "$HOME/no_save.png"; keep_screenshot no_save.png; fail "SAVE opened no dialog"; }
    sleep 0.5
}

# ---------------------------------------------------------------------------------------------
# 0. A window that was up before the window manager keeps its place when openbox comes: it asked
#    not to be framed although no window manager had yet made the hint's atom.
write_settings 150 90
open_window
read -r before_x before_y _ _ <<<"$(geometry)"
start_window_manager openbox
sleep 1
read -r after_x after_y _ _ <<<"$(geometry)"
if [ "$after_x,$after_y" = "$before_x,$before_y" ]; then
    echo "ok: a window opened before the window manager is not framed by it (at $after_x,$after_y)"
else
    fail "openbox framed a window opened before it: moved from $before_x,$before_y to $after_x,$after_y"
fi
stop_program

# 1. A place on no display, then a place on the screen.
write_settings 5000 3000
open_window
near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
near "$win_x" $(((1920 - win_w) / 2)) && near "$win_y" $(((1080 - win_h) / 2)) \
    || fail "a place off every display did not give the middle of the screen (at $win_x,$win_y)"
xdotool windowmove "$window" 210 130
# A busy machine may take a while to carry out the move; the program must see it before it quits.
for _ in $(seq 1 50); do
    read -r moved_x moved_y _ _ <<<"$(geometry)"
    [ "$moved_x" = 210 ] && [ "$moved_y" = 130 ] && break
    sleep 0.1
done
sleep 0.5
stop_program
write_settings "$(grep -o 'name="windowX" val="[0-9-]*"' "$settings" | grep -o '[0-9-]*"$' | tr -d '"')" \
               "$(grep -o 'name="windowY" val="[0-9-]*"' "$settings" | grep -o '[0-9-]*"$' | tr -d '"')"
open_window
[ "$win_x" = 210 ] && [ "$win_y" = 130 ] || fail "the window did not open where it was left ($win_x,$win_y, not 210,130)"
[ "$status" -eq 0 ] && echo "ok: the window opens where it was left, and in the middle when that place is gone"

# 2. The dialog takes the keys at once: they are typed as soon as it has the focus, as a quick
#    hand would (a busy machine may take a moment to give it), and Return closes it.
click_save
for _ in $(seq 1 30); do
    dialog=$(xdotool search --name '^Save preset$' 2>/dev/null | head -n1)
    [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break
    sleep 0.1
done
xdotool type --delay 30 "Quiet Pad"
xdotool key Return
for _ in $(seq 1 50); do dialog_open || break; sleep 0.1; done
if dialog_open; then
    fail "Return did not close the save dialog"
elif ! grep -q '"name": "Quiet Pad"' "$presets/Quiet Pad.json" 2>/dev/null; then
    fail "the typed name was not saved: $(ls "$presets" 2>&1)"
else
    echo "ok: the typed name replaced the old one and Return saved it"
fi

# 3. The resize corner dragged to the screen's corner.
xdotool windowmove "$window" 0 0
sleep 0.5
read -r win_x win_y win_w win_h <<<"$(geometry)"
cx=$((win_x + win_w - 5)); cy=$((win_y + win_h - 5))
xdotool mousemove "$cx" "$cy"; sleep 0.2; xdotool mousedown 1
for i in $(seq 1 20); do xdotool mousemove $((cx + (1919 - cx) * i / 20)) $((cy + (1079 - cy) * i / 20)); sleep 0.05; done
sleep 0.3; xdotool mouseup 1; sleep 0.5
read -r win_x win_y win_w win_h <<<"$(geometry)"
content_w=$((win_w - 2 * content_x)); content_h=$((win_h - content_y - content_x))
if [ $((win_x + win_w)) -gt 1920 ] || [ $((win_y + win_h)) -gt 1080 ]; then
    fail "the window grew off the screen: ${win_w}x${win_h} at $win_x,$win_y"
elif [ "$win_w" -lt 1800 ]; then
    fail "the window did not grow toward the screen's corner (${win_w}x${win_h})"
elif ! awk -v w="$content_w" -v h="$content_h" 'BEGIN { exit !((w / h - 1692 / 963) ^ 2 < 1e-5) }'; then
    fail "the interface lost its aspect ratio (${content_w}x${content_h})"
else
    echo "ok: the corner dragged to the screen's corner gives ${win_w}x${win_h}, all on the screen"
fi

# 4. The jack menu of EG1 OUT, opened with the right button at the jack; its colour is measured
#    right of its items' texts.
xdotool windowsize "$window" 1327 785
sleep 0.5
read -r win_x win_y win_w win_h <<<"$(geometry)"
content_x=$(((win_w - 1319) / 2)); content_y=$((win_h - 751 - content_x))
read -r jx jy <<<"$(awk -v ox=$((win_x + content_x)) -v oy=$((win_y + content_y)) \
    'BEGIN { s = 1319 / 1692; printf "%d %d", ox + (1145.6 + 46) * s, oy + (46 + (186.1 + 58) * 0.9781476) * s }')"
xdotool mousemove "$jx" "$jy" click 3
sleep 0.8
import -window root "$HOME/jack_menu.png"; keep_screenshot jack_menu.png
xdotool key Escape
read -r r g b <<<"$("$probe" mean "$HOME/jack_menu.png" $((jx + 80)) $((jy + 45)) 20 8)"
if awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !((r - 23) ^ 2 + (g - 23) ^ 2 + (b - 26) ^ 2 < 50) }'; then
    echo "ok: the jack menu is drawn in the editor's look ($r $g $b)"
else
    fail "the jack menu is not in the editor's look: $r $g $b where 23 23 26 is the menus' colour"
fi

# 6. Maximize and restore through the window menu, at the opening size and at the smallest.
is_background() { # FILE X Y W H: the region is all the editor's background colour (14 14 15)
    read -r r g b <<<"$("$probe" mean "$1" "$2" "$3" "$4" "$5")"
    awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !((r - 14) ^ 2 + (g - 14) ^ 2 + (b - 15) ^ 2 < 2) }'
}
window_menu() { # KEY: the window menu's item with that key (x Maximize, e Restore)
    xdotool key alt+space; sleep 0.7; xdotool key "$1"
}
wait_for_size() { # W H
    for _ in $(seq 1 50); do
        read -r win_x win_y win_w win_h <<<"$(geometry)"
        [ "$win_w" = "$1" ] && [ "$win_h" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
for start in opening smallest; do
    failed_before=$status; status=0
    if [ "$start" = smallest ]; then
        # The resize corner dragged far up and left stops at the smallest size.
        read -r win_x win_y win_w win_h <<<"$(geometry)"
        cx=$((win_x + win_w - 5)); cy=$((win_y + win_h - 5))
        xdotool mousemove "$cx" "$cy"; sleep 0.2; xdotool mousedown 1
        for i in $(seq 1 10); do xdotool mousemove $((cx - (cx - win_x - 200) * i / 10)) $((cy - (cy - win_y - 100) * i / 10)); sleep 0.05; done
        sleep 0.3; xdotool mouseup 1
    fi
    sleep 0.5
    read -r _ _ before_w before_h <<<"$(geometry)"
    # The title area of the top bar takes the click that gives the window the keys.
    xdotool mousemove --window "$window" 40 40 click 1
    sleep 0.3
    window_menu x
    if ! wait_for_size 1920 1080; then
        fail "openbox's Maximize did not give a 1920x1080 window from the $start size (${win_w}x${win_h})"
        [ "$failed_before" -ne 0 ] && status=1
        continue
    fi
    sleep 1
    # Inside the window's 4-pixel border and below its 26-pixel title bar the editor has 1912 x
    # 1046: the interface at that height is 1838 wide, 37 pixels of background on either side.
    scale=$(awk 'BEGIN { print 1046 / 963 }')
    import -window root "$HOME/maximized_$start.png"; keep_screenshot "maximized_$start.png"
    if ! is_background "$HOME/maximized_$start.png" 6 100 33 900 || ! is_background "$HOME/maximized_$start.png" 1881 100 33 900; then
        fail "the maximized window from the $start size does not show the interface centred on the dark background"
    fi
    # EXTENSIONS (natural 1619, 23) where the fitted interface draws it switches the panel.
    read -r ex ey <<<"$(awk -v s="$scale" 'BEGIN { printf "%d %d", 41 + 1619 * s, 30 + 23 * s }')"
    xdotool mousemove "$ex" "$ey" click 1
    sleep 0.8
    import -window root "$HOME/maximized_ext.png"
    switched=$("$probe" diff "$HOME/maximized_$start.png" 300 200 "$HOME/maximized_ext.png" 300 200 1300 400)
    awk -v d="$switched" 'BEGIN { exit !(d > 4) }' \
        || fail "a click on EXTENSIONS in the maximized window did not switch the panel ($switched)"
    read -r sx sy <<<"$(awk -v s="$scale" 'BEGIN { printf "%d %d", 41 + 1520 * s, 30 + 23 * s }')"
    xdotool mousemove "$sx" "$sy" click 1
    sleep 0.3
    window_menu e
    wait_for_size "$before_w" "$before_h" || fail "restoring from the $start size gave ${win_w}x${win_h}, not ${before_w}x${before_h}"
    if [ "$status" -eq 0 ]; then
        echo "ok: maximized from the $start size the interface fills the screen's height, centred, and restoring gives ${before_w}x${before_h} again"
    fi
    [ "$failed_before" -ne 0 ] && status=1
done

# 7. Options, "Audio/MIDI Settings...", then one click on the device type box. JUCE's pop-up lists
#    are windows of their own, so a list that opens adds one to the screen's top-level windows.
top_level_windows() { xwininfo -root -children | grep -c '^ *0x'; }
settings_dialog() { xdotool search --name '^Audio/MIDI Settings$' 2>/dev/null | head -n1; }
read -r win_x win_y _ _ <<<"$(geometry)"
# first_click_opens_list CASE COMMAND...: opens the dialog from the options menu, runs COMMAND (what
# happens to the window behind before the first click), clicks once on the device type box, checks
# that a list opened, and closes the list and the dialog with Escape.
first_click_opens_list() {
    local case="$1"; shift
    xdotool mousemove $((win_x + 38)) $((win_y + 12)) click 1
    sleep 0.8
    xdotool mousemove $((win_x + 100)) $((win_y + 21)) click 1
    for _ in $(seq 1 30); do [ -n "$(settings_dialog)" ] && break; sleep 0.1; done
    local dialog dx dy before after
    dialog=$(settings_dialog)
    if [ -z "$dialog" ]; then
        fail "the options menu opened no Audio/MIDI settings dialog ($case)"
        return
    fi
    sleep 1
    "$@"
    sleep 1
    before=$(top_level_windows)
    read -r dx dy _ _ <<<"$(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')"
    xdotool mousemove $((dx + 325)) $((dy + 26)) click 1
    sleep 1
    after=$(top_level_windows)
    import -window root "$HOME/device_type_list.png"; keep_screenshot device_type_list.png
    if [ "$after" -gt "$before" ]; then
        echo "ok: the first click on the device type box opened its list ($case)"
        xdotool key Escape
    else
        fail "the first click on the device type box opened no list ($case)"
    fi
    sleep 0.3; xdotool key Escape
    for _ in $(seq 1 30); do [ -z "$(settings_dialog)" ] && break; sleep 0.1; done
    [ -z "$(settings_dialog)" ] || fail "Escape did not close the settings dialog ($case)"
}
# The window behind takes the focus back, as a window manager's late activation of it does.
first_click_opens_list "the window behind activated" xdotool windowactivate "$window"
# The window behind raised over the dialog (as a click on it, or another program, would): the
# dialog stays above the window it belongs to, where the window manager's raise of it at that
# click would close the list the click opens.
first_click_opens_list "the window behind raised" xdotool windowraise "$window"

# 8. Moved, maximized, quit: the settings keep the place from before the maximize.
xdotool windowmove "$window" 230 140
wait_for_place() { for _ in $(seq 1 50); do read -r win_x win_y _ _ <<<"$(geometry)"; [ "$win_x,$win_y" = "$1,$2" ] && return 0; sleep 0.1; done; return 1; }
wait_for_place 230 140 || fail "the window did not move to 230,140 ($win_x,$win_y)"
xdotool mousemove --window "$window" 40 40 click 1
sleep 0.3
window_menu x
wait_for_size 1920 1080 || fail "openbox's Maximize did not give a 1920x1080 window (${win_w}x${win_h})"
sleep 0.5
stop_program
kept="$(grep -o 'name="windowX" val="[0-9-]*"' "$settings" | grep -o '[0-9-]*"$' | tr -d '"'),$(grep -o 'name="windowY" val="[0-9-]*"' "$settings" | grep -o '[0-9-]*"$' | tr -d '"')"
if [ "$kept" = "230,140" ]; then
    echo "ok: a window quit while maximized keeps the place it had before"
else
    fail "a window quit while maximized kept $kept, not 230,140"
fi

# 5. A refused write, then the same name again once writing works.
# The program finds no JACK library: JACK's client writes its shared database, and a write the limit
# cuts short leaves that database locked for every JACK client on the machine.
write_settings 100 100
open_window env LD_LIBRARY_PATH="$(no_jack_folder)${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    bash -c 'trap "" XFSZ; ulimit -S -f 1; exec "$0"'
click_save
xdotool type --delay 30 "Lost Chord"
xdotool key Return
sleep 1
if ! dialog_open; then
    fail "the dialog closed although the preset could not be written"
elif [ -e "$presets/Lost Chord.json" ]; then
    fail "a preset file was left by a failed write"
else
    import -window root "$HOME/refused.png" 2>/dev/null && keep_screenshot refused.png
    prlimit --pid "$pid" --fsize=unlimited
    xdotool key Return
    # A busy machine may take a while to write the preset and close the dialog.
    for _ in $(seq 1 50); do dialog_open || break; sleep 0.1; done
    if dialog_open; then
        fail "the dialog stayed open once writing worked again"
    elif ! grep -q '"name": "Lost Chord"' "$presets/Lost Chord.json" 2>/dev/null; then
        fail "the kept name was not saved on the second try"
    else
        echo "ok: a refused write kept the dialog and the name, and the second try saved it"
    fi
fi
stop_program
exit $status
