# intern_wm_atoms: an X server without a window manager lacks the window-manager atoms, and JUCE
# then names atom 0 in requests for every top-level window it opens (a pop-up menu, a dialog),
# which X answers with a fatal error. Interning them (by setting root-window properties with
# xprop) stands in for a window manager. The server must run with -noreset, or it forgets them
# when the last client disconnects. Source this file.
intern_wm_atoms() {
    command -v xprop >/dev/null 2>&1 || return 0
    local atom
    for atom in WM_STATE WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE; do
        xprop -root -f "$atom" 8s -set "$atom" x >/dev/null 2>&1
    done
}
