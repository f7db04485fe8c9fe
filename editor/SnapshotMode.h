#pragma once
// The snapshot mode: environment variables choose a preset, a tab and a held chord, and a few
// seconds after an editor opens a PNG of its whole content at twice the natural size is written.
//   MORVANE_SNAPSHOT  path of the PNG (the mode is on only when this is not empty)
//   MORVANE_PRESET    library index to load (negative: none; default -1)
//   MORVANE_TAB       0 the patch panel, 1 the extensions panel, any other number neither: both
//                     tab buttons off and the panel area transparent (default 0)
//   MORVANE_HOLD      lowest note of a held major triad (negative: none; default -1)

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class MorvaneEditor;

// A number as the C library's atol reads it (leading white space, an optional sign, the digits up
// to the first other character, 0 without digits), saturating at the 32-bit limits.
int readSnapshotNumber (const juce::String& text) noexcept;

struct SnapshotRequest
{
    juce::File target; // absolute; a relative path is taken from the working folder
    int preset = -1;
    int tab = 0; // 0 the patch panel, 1 the extensions panel, any other number neither
    int hold = -1;
};

// The request the environment makes, or nothing when MORVANE_SNAPSHOT is unset or empty.
std::optional<SnapshotRequest> readSnapshotRequest();

// Delays of the two steps, counted from the editor's construction.
constexpr int snapshotPrepareDelayMs = 800;
constexpr int snapshotCaptureDelayMs = 3500;

// Loads the preset, shows the tab and holds the chord (the notes that exist, up to 127).
void prepareSnapshot (MorvaneEditor& editor, const SnapshotRequest& request);

// Renders the editor's content at twice its size and writes it as PNG: to a temporary file beside
// the target, moved over it once complete, so a reader never sees half a picture. Only a regular
// file is replaced (symbolic links not followed); anything else at the target (a folder, a device
// node, a FIFO, a link) is left alone with a line on stderr. False when nothing was written.
bool captureSnapshot (MorvaneEditor& editor, const juce::File& target);

// Reads the environment and, when it asks for it, schedules the two steps for this editor.
void startSnapshotMode (MorvaneEditor& editor);
