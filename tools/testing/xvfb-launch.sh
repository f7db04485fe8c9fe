# Starting a private X server for the tests. Source this file; it defines launch_xvfb and
# intern_wm_atoms.

# launch_xvfb: starts Xvfb on a free display, sets XVFB_PID and DISPLAY and interns the
# window-manager atoms; fails (status 1) when the server does not come up.
launch_xvfb() {
    local fdfile display
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 200); do
        if [ -s "$fdfile" ]; then break; fi
        sleep 0.05
    done
    display=$(head -n1 "$fdfile")
    rm -f "$fdfile"
    [ -n "$display" ] || return 1
    export DISPLAY=":$display"
    intern_wm_atoms
}

# intern_wm_atoms: an X server without a window manager lacks the window-manager atoms, and JUCE
# then names atom 0 in requests for every top-level window it opens (a pop-up menu, a dialog),
# which X answers with a fatal error. Interning them (by setting root-window properties with
# xprop) stands in for a window manager. The server must run with -noreset, or it forgets them
# when the last client disconnects.
intern_wm_atoms() {
    command -v xprop >/dev/null 2>&1 || return 0
    local atom
    for atom in WM_STATE WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE; do
        xprop -root -f "$atom" 8s -set "$atom" x >/dev/null 2>&1
    done
}
