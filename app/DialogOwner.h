#pragma once
// Every window the program opens besides its main window (the dialogs and message windows: save,
// replace, the Audio/MIDI settings, the start message) belongs to the main window: the window
// manager is told so before the window first shows, as a dialog (its window type) that stands for
// its owner (its transient-for window). A tiling window manager then floats it over the instrument
// instead of tiling it beside it, and every window manager keeps it above its owner.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv
{
// From now on each window the program maps on the X display is marked as a dialog of the window
// that owner() returns at that moment, unless it is that window itself or a window JUCE keeps
// out of the window manager's hands (menus, lists, tooltips). owner() may return nullptr (no
// window to belong to yet). Call it once, on the message thread, after the X display is open.
void makeDialogsBelongTo (std::function<juce::Component*()> owner);
} // namespace qv
