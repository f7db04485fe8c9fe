#!/usr/bin/env bash
# Each program starts under a private X server with no sound card, keeps running with its window
# up for a few seconds, and ends cleanly (exit status 0) when the system asks it to quit, by
# SIGINT (Ctrl-C in its terminal) and by SIGTERM (a logout), saving its state and device setup as
# closing the window does. Each run starts from a settings file whose state is written in several
# lines, as no program saves it; after the quit the stored state must have been written anew and
# still hold that sound. A settings file that is a symbolic link (into a dotfiles folder) stays
# one, and the file it leads to gets the saved settings, even when there was none yet; the saved
# file keeps the settings file's mode. When the disk is full at quit (here a limit on the size of
# the files the program writes, with its signal as a shell leaves it), the program says so on
# stderr and ends with a non-zero status, and the settings file stays whole as it was.
# Arguments: Morvane, Morvane FX, the settings writer and the state probe.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/testing/xvfb-common.sh"
make_settings="$3"
state_probe="$4"
start_xvfb

# The stored state's text, as it stands in the settings file.
stored_state() {
    grep -o 'name="filterState" val="[^"]*"' "$1" 2>/dev/null
}

status=0
check_program() {
    local binary="$1" title="$2" signal="$3"
    local settings="$HOME/.config/$title.settings"
    local log
    log=$(mktemp)
    mkdir -p "$HOME/.config"
    rm -f "$settings"
    if ! "$make_settings" --multi-line-state "$settings"; then
        echo "FAIL: could not write the settings file for $title"
        status=1
        return
    fi
    local given
    given=$(stored_state "$settings")

    "$binary" >"$log" 2>&1 &
    local pid=$!

    if ! wait_for_window "$title" 30; then
        echo "FAIL: $title showed no window"
        kill -9 "$pid" 2>/dev/null
        cat "$log"
        status=1
        return
    fi
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: $title ended on its own"
        cat "$log"
        status=1
        return
    fi

    kill "-$signal" "$pid"
    local code=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            code=$?
            break
        fi
        sleep 0.1
    done

    local saved
    saved=$("$state_probe" "$settings" 2>/dev/null)
    if [ -z "$code" ]; then
        echo "FAIL: $title did not quit within 10 s of SIG$signal"
        kill -9 "$pid" 2>/dev/null
        status=1
    elif [ "$code" -ne 0 ]; then
        echo "FAIL: $title exited with status $code on SIG$signal"
        cat "$log"
        status=1
    elif grep -Eqi "segmentation|abort|assert|terminate called|core dumped" "$log"; then
        echo "FAIL: $title reported a crash"
        cat "$log"
        status=1
    elif [ ! -f "$settings" ]; then
        echo "FAIL: $title did not store its settings file"
        status=1
    elif [ -z "$(stored_state "$settings")" ] || [ "$(stored_state "$settings")" = "$given" ]; then
        echo "FAIL: $title did not save its state on SIG$signal"
        status=1
    elif [ "$(printf '%s\n' "$saved" | head -n1)" != "Self-Playing Test" ] \
         || ! printf '%s\n' "$saved" | grep -qx 'mg_sq_out kbd_trig_in yellow'; then
        echo "FAIL: the state $title saved on SIG$signal is not the sound it was given"
        printf '%s\n' "$saved" | head -5
        status=1
    elif ! grep -q 'name="shouldMuteInput"' "$settings"; then
        echo "FAIL: $title did not save its device setup on SIG$signal"
        status=1
    else
        echo "ok: $title started, ran, and quit on SIG$signal saving its state"
    fi
    rm -f "$log"
}

for signal in INT TERM; do
    check_program "$1" "Morvane" "$signal"
    check_program "$2" "Morvane FX" "$signal"
done

# start_then_quit BINARY LOG [LIMIT_KB]: starts Morvane (with files it writes limited to LIMIT_KB
# and the signal of that limit at its default, which ends a process, as a shell leaves it: the
# program must ignore it for a write beyond the limit to fail as on a full disk), waits for its
# window, asks it to quit, and prints its exit status; fails when it does not quit.
start_then_quit() {
    local binary="$1" log="$2" limit="${3:-unlimited}"
    # No JACK library under a limit: a write of JACK's shared database that the limit cuts short
    # would leave it locked for every JACK client on the machine.
    local libraries="${LD_LIBRARY_PATH:-}"
    [ "$limit" = unlimited ] || libraries="$(no_jack_folder)${libraries:+:$libraries}"
    (ulimit -f "$limit"; LD_LIBRARY_PATH="$libraries" exec env --default-signal=XFSZ "$binary") >"$log" 2>&1 &
    local pid=$!
    if ! wait_for_window "Morvane" 30; then
        kill -9 "$pid" 2>/dev/null
        return 1
    fi
    kill -INT "$pid"
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo $?
            return 0
        fi
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    return 1
}

settings="$HOME/.config/Morvane.settings"
log=$(mktemp)

# A symbolic link into a dotfiles folder.
rm -f "$settings"
mkdir -p "$HOME/dotfiles"
"$make_settings" --multi-line-state "$HOME/dotfiles/morvane.xml"
given=$(stored_state "$HOME/dotfiles/morvane.xml")
ln -s ../dotfiles/morvane.xml "$settings"
if ! code=$(start_then_quit "$1" "$log"); then
    echo "FAIL: Morvane did not start and quit with its settings file behind a link"
    cat "$log"
    status=1
elif [ "$code" -ne 0 ] || [ "$(readlink "$settings")" != "../dotfiles/morvane.xml" ]; then
    echo "FAIL: the settings file behind a link is no longer that link (status $code)"
    ls -l "$HOME/.config"
    status=1
elif [ "$(stored_state "$HOME/dotfiles/morvane.xml")" = "$given" ] \
     || [ "$("$state_probe" "$HOME/dotfiles/morvane.xml" 2>/dev/null | head -n1)" != "Self-Playing Test" ]; then
    echo "FAIL: the file the link leads to did not get the saved settings"
    status=1
else
    echo "ok: Morvane saved its settings through a symbolic link"
fi

# A link that leads nowhere yet (a dotfiles folder not yet checked out) is no damage: the link
# stays and the save at quit writes the file it leads to.
rm -rf "$settings" "$settings".damaged* "$HOME/dotfiles"
mkdir -p "$HOME/dotfiles"
ln -s ../dotfiles/morvane.xml "$settings"
if ! code=$(start_then_quit "$1" "$log"); then
    echo "FAIL: Morvane did not start and quit with a link that leads nowhere yet"
    cat "$log"
    status=1
elif [ "$code" -ne 0 ] || [ "$(readlink "$settings")" != "../dotfiles/morvane.xml" ] || [ -e "$settings.damaged" ]; then
    echo "FAIL: a link that leads nowhere yet was taken for damage (status $code)"
    ls -l "$HOME/.config"
    status=1
elif ! grep -q 'name="filterState"' "$HOME/dotfiles/morvane.xml" 2>/dev/null; then
    echo "FAIL: the save did not write the file the link leads to"
    status=1
else
    echo "ok: Morvane kept a link that leads nowhere yet and saved to the file it leads to"
fi
rm -rf "$settings" "$HOME/dotfiles"

# The saved file keeps the mode the settings file had.
for mode in 600 444; do
    "$make_settings" --multi-line-state "$settings"
    chmod "$mode" "$settings"
    given=$(stored_state "$settings")
    if ! code=$(start_then_quit "$1" "$log"); then
        echo "FAIL: Morvane did not start and quit with a settings file of mode $mode"
        status=1
    elif [ "$code" -ne 0 ] || [ "$(stored_state "$settings")" = "$given" ] || [ "$(stat -c %a "$settings")" != "$mode" ]; then
        echo "FAIL: with a settings file of mode $mode Morvane ended with status $code and left mode $(stat -c %a "$settings")"
        status=1
    else
        echo "ok: the saved settings file kept its mode $mode"
    fi
    rm -f "$settings"
done

# A full disk at quit.
rm -f "$settings"
"$make_settings" --multi-line-state "$settings"
original=$(mktemp)
cp "$settings" "$original"
limit_kb=$(( $(stat -c %s "$settings") / 1024 / 2 ))
if ! code=$(start_then_quit "$1" "$log" "$limit_kb"); then
    echo "FAIL: Morvane did not start and quit with a full disk"
    cat "$log"
    status=1
elif ! cmp -s "$settings" "$original"; then
    echo "FAIL: the settings file did not stay whole when the disk was full"
    status=1
elif [ "$code" -eq 0 ] || [ "$(grep -c "could not save its settings" "$log")" -ne 1 ]; then
    echo "FAIL: with a full disk Morvane ended with status $code and said:"
    cat "$log"
    status=1
elif ls -A "$HOME/.config" | grep -qE '_temp|^\.save-|^core'; then
    echo "FAIL: the failed save left a temporary file"
    status=1
else
    echo "ok: Morvane said it could not save its settings on a full disk, and they stayed whole"
fi
rm -f "$log" "$original"
exit $status
