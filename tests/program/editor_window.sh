#!/usr/bin/env bash
# The instrument's own window, used as a person would: under a private X server with real pointer
# and key input (xdotool) and a JACK server with the dummy driver for real audio.
#  1. The snapshot mode writes a picture of the whole interface with the chosen preset, tab and
#     held chord.
#  2. A click on an on-screen key makes sound on the program's JACK outputs; no click, no sound.
#  3. A drag from one jack to another patches a cable, and the settings file written when the
#     window's close button is used holds it.
#  4. Choosing a preset from the top bar's menu makes it the current sound.
# Arguments: the Morvane program, the level meter, the PNG probe and the state probe.
set -u
program="$1"; meter="$2"; probe="$3"; state_probe="$4"
here=$(cd "$(dirname "$0")" && pwd)
resources="$here/../../resources"
source "$here/../../tools/testing/xvfb-common.sh"

if ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIP: xdotool is not installed"
    exit 77
fi
start_xvfb
start_jack

status=0
fail() { echo "FAIL: $*"; status=1; }

# Natural interface coordinates (1692 x 963) to the window's, with the interface at its opening
# size 1319 x 751 below the window's title bar (JUCE draws its own where no window manager runs).
at() {
    awk -v x="$1" -v y="$2" -v ox="$content_x" -v oy="$content_y" \
        'BEGIN { s = 1319 / 1692; printf "%d %d", ox + x * s, oy + y * s }'
}
# A jack's natural position from its panel position.
jack_at() { awk -v u="$1" -v v="$2" 'BEGIN { printf "%.1f %.1f", u + 46, 46 + (v + 58) * 0.9781476 }'; }
# x > y as numbers
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

stop_program() {
    local pid="$1"
    kill -INT "$pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# ---------------------------------------------------------------------------------------------
# 1. Snapshot mode.
snapshot() { # FILE PRESET TAB HOLD
    local file="$1"
    env MORVANE_SNAPSHOT="$file" MORVANE_PRESET="$2" MORVANE_TAB="$3" MORVANE_HOLD="$4" \
        "$program" >"$HOME/snapshot.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 200); do [ -s "$file" ] && break; sleep 0.1; done
    sleep 0.5
    stop_program "$pid"
    [ -s "$file" ] || { fail "the snapshot mode wrote no $file"; cat "$HOME/snapshot.log"; }
}
snapshot "$HOME/a.png" 2 0 60    # Parallel Fifths, the patch panel, C major held from note 60
snapshot "$HOME/b.png" 4 1 -1    # Pitch Bend, the extensions panel, nothing held
snapshot "$HOME/c.png" 2 1 -1    # Parallel Fifths, the extensions panel, nothing held

if [ "$status" -eq 0 ]; then
    for f in a b c; do
        size=$("$probe" size "$HOME/$f.png")
        [ "$size" = "3384 1926" ] || fail "snapshot $f is $size, not 3384 1926"
    done
    # The tab: the panel area (from y 92 at twice the natural size) shows the patch panel's artwork
    # in a and the extensions panel's in c, in a region where the two differ and that holds
    # neither knobs nor cables.
    d_synth=$("$probe" diff "$HOME/a.png" 0 152 "$resources/background.png" 0 60 300 60)
    d_ext=$("$probe" diff "$HOME/c.png" 0 152 "$resources/background_ext.png" 0 60 300 60)
    d_cross=$("$probe" diff "$HOME/a.png" 0 152 "$resources/background_ext.png" 0 60 300 60)
    greater 2 "$d_synth" || fail "the SYNTH tab's picture does not show the patch panel ($d_synth)"
    greater 2 "$d_ext" || fail "the EXTENSIONS tab's picture does not show the extensions panel ($d_ext)"
    greater "$d_cross" 4 || fail "the two panels cannot be told apart ($d_cross)"
    # The preset name on the top bar's preset button: the same preset gives the same pixels, another
    # preset other pixels.
    same=$("$probe" diff "$HOME/a.png" 1352 20 "$HOME/c.png" 1352 20 640 52)
    other=$("$probe" diff "$HOME/b.png" 1352 20 "$HOME/c.png" 1352 20 640 52)
    greater 0.5 "$same" || fail "the same preset shows different names ($same)"
    greater "$other" 1 || fail "another preset shows the same name ($other)"
    # The held chord: keys 24, 28 and 31 (notes 60, 64, 67) are drawn pressed in a, not in c;
    # key 26 (note 62) is up in both. Keyboard image pixels start at y 1278.
    for key in "2222 24" "2488 28" "2755 31"; do
        set -- $key
        d=$("$probe" diff "$HOME/a.png" "$(($1 + 20))" 1700 "$HOME/c.png" "$(($1 + 20))" 1700 90 120)
        greater "$d" 1 || fail "held key $2 is not drawn pressed ($d)"
    done
    d=$("$probe" diff "$HOME/a.png" 2375 1700 "$HOME/c.png" 2375 1700 90 120)
    greater 0.5 "$d" || fail "key 26 is drawn pressed although it is not held ($d)"
    [ "$status" -eq 0 ] && echo "ok: the snapshot mode draws the chosen preset, tab and chord"
fi

# ---------------------------------------------------------------------------------------------
# 2 to 4: the live window, playing through JACK.
write_jack_settings "$HOME/.config/Morvane.settings"

open_window() {
    "$program" >"$HOME/morvane.log" 2>&1 &
    pid=$!
    if ! wait_for_window "Morvane" 30; then
        fail "Morvane showed no window"
        cat "$HOME/morvane.log"
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    window=$(xdotool search --name '^Morvane$' | head -n1)
    # The window takes its final size once the interface is in it.
    WIDTH=0; HEIGHT=0
    for _ in $(seq 1 200); do
        eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
        [ "$WIDTH" -ge 1319 ] && [ "$HEIGHT" -ge 751 ] && break
        sleep 0.1
    done
    if [ "$WIDTH" -lt 1319 ] || [ "$HEIGHT" -lt 751 ]; then
        fail "the window did not open at the interface's size (${WIDTH}x${HEIGHT})"
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    sleep 2
    window_width=$WIDTH
    content_x=$(((WIDTH - 1319) / 2))
    content_y=$((HEIGHT - 751 - content_x))
}

# Clicks the close button at the right end of the window's title bar and waits for the program
# to end.
close_by_button() {
    xdotool mousemove --window "$window" $((window_width - 21)) 17 click 1
    local code=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; break; fi
        sleep 0.1
    done
    if [ -z "$code" ]; then
        fail "the window's close button did not quit the program"
        kill -9 "$pid" 2>/dev/null
    elif [ "$code" -ne 0 ]; then
        fail "the program exited with status $code after its window closed"
    fi
}

open_window
rms1() { echo "$1" | awk '{ for (i = 1; i < NF; i += 2) if ($i == "rms1") print $(i + 1) }'; }

quiet=$("$meter" Morvane: 20 1.5)
# Key 12 (note 48) of the on-screen keyboard, in its lower half.
read -r kx ky <<<"$(at 677 840)"
xdotool mousemove --window "$window" "$kx" "$ky" mousedown 1
played=$("$meter" Morvane: 5 1.5)
xdotool mouseup 1
q=$(rms1 "$quiet"); p=$(rms1 "$played")
if [ -z "$q" ] || [ -z "$p" ]; then
    fail "the program's JACK ports could not be measured ($quiet / $played)"
elif greater "$q" 0.001; then
    fail "sound without a key ($q)"
elif ! greater "$p" 0.005; then
    fail "a click on a key made no sound ($p)"
else
    echo "ok: a click on a key sounds (rms $p), silence without it (rms $q)"
fi

# Drag a cable from EG1 OUT to HPF CUTOFF FREQ.
read -r sx sy <<<"$(at $(jack_at 1145.6 186.1))"
read -r tx ty <<<"$(at $(jack_at 1189.8 109.9))"
xdotool mousemove --window "$window" "$sx" "$sy" mousedown 1
for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $((sx + (tx - sx) * i / 8)) $((sy + (ty - sy) * i / 8))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.5
close_by_button
saved=$("$state_probe" "$HOME/.config/Morvane.settings")
echo "saved state: $(echo "$saved" | tr '\n' ';')"
if echo "$saved" | grep -q '^eg1_out hpf_cut_in '; then
    echo "ok: the dragged cable was saved when the window closed"
else
    fail "the dragged cable is not in the saved state"
fi

# Choose the second factory preset from the top bar's menu with the keys: open the first category,
# step to its second entry and take it.
open_window
read -r bx by <<<"$(at 836 23)"
xdotool mousemove --window "$window" "$bx" "$by" click 1
sleep 0.8
xdotool key Down Right
sleep 0.3
xdotool key Down Return
sleep 0.8
close_by_button
saved=$("$state_probe" "$HOME/.config/Morvane.settings")
echo "saved state: $(echo "$saved" | tr '\n' ';')"
name=$(echo "$saved" | head -n1)
[ "$name" = "Hammond Organ" ] || fail "the preset chosen from the menu is not the current sound ($name)"
echo "$saved" | grep -q '^mg_tri_out lpf_cut_in ' || fail "the chosen preset's cable is not in the saved state"
[ "$status" -eq 0 ] && echo "ok: the menu chose Hammond Organ and the close button saved it"
exit $status
