/*
 * Snapshot mode runs in two timed steps after an editor is built: it reads the request from the
 * environment, sets the editor up as asked, then writes a PNG of it. startSnapshotMode reads the
 * request with readSnapshotRequest, whose numbers go through readSnapshotNumber, and schedules the
 * two steps. prepareSnapshot runs first and loads the preset, shows the tab and holds the chord;
 * captureSnapshot runs later. Both timed steps reach the editor only through a SafePointer, so an
 * editor closed in the meantime is left alone.
 */
#include "SnapshotMode.h"

#include "MorvaneEditor.h"

#include <cstdio>
#include <limits>
#include <sys/stat.h>

int readSnapshotNumber (const juce::String& text) noexcept
{
    // Leading white space is skipped, as atol does: " 12" reads 12.
    auto p = text.getCharPointer();
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // Saturates instead of overflowing: a long run of digits reads as the nearest limit.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;
    while (! p.isEmpty() && *p >= '0' && *p <= '9')
    {
        // value never passes limit, so value * 10 stays well inside 64 bits; limit is one past
        // INT_MAX so that "-2147483648" reads exactly INT_MIN, while "2147483648" is clamped back
        // to INT_MAX below.
        value = juce::jmin (limit, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }
    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);
    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}

std::optional<SnapshotRequest> readSnapshotRequest()
{
    // An unset variable and an empty one both read as empty, and both leave the mode off.
    const auto path = juce::SystemStats::getEnvironmentVariable ("MORVANE_SNAPSHOT", {});
    if (path.isEmpty())
        return std::nullopt;

    SnapshotRequest request;
    request.target = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                       : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // The fallback texts are read like any value, so an unset variable gives the documented
    // default.
    request.preset = readSnapshotNumber (juce::SystemStats::getEnvironmentVariable ("MORVANE_PRESET", "-1"));
    // Taken as it is: a number of neither tab shows neither panel, which leaves the panel area
    // of the picture transparent.
    request.tab = readSnapshotNumber (juce::SystemStats::getEnvironmentVariable ("MORVANE_TAB", "0"));
    request.hold = readSnapshotNumber (juce::SystemStats::getEnvironmentVariable ("MORVANE_HOLD", "-1"));
    return request;
}

void prepareSnapshot (MorvaneEditor& editor, const SnapshotRequest& request)
{
    if (request.preset >= 0)
        editor.processorRef.loadPreset (request.preset);

    editor.topBar.setTab (request.tab);

    // Root, major third and fifth on channel 1 at velocity 0.8; for hold 122 only 122 and 126
    // sound, because 129 would pass 127.
    if (request.hold >= 0)
        for (int offset : { 0, 4, 7 })
            if (request.hold <= 127 - offset)
                editor.processorRef.keyboardState.noteOn (1, request.hold + offset, 0.8f);
}

bool captureSnapshot (MorvaneEditor& editor, const juce::File& target)
{
    // The picture replaces only a regular file, or goes where nothing is: moving it over a device
    // node, a FIFO or a symbolic link would replace that node.
    struct stat info = {};
    // When lstat fails there is nothing at the path, and the write goes ahead.
    if (lstat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        std::fprintf (stderr, "Snapshot not written: \"%s\" is no regular file.\n",
                      target.getFullPathName().toRawUTF8());
        return false;
    }

    auto& content = editor.content;
    // Scale 2 with child components included gives the picture at twice the content's size.
    const auto image = content.createComponentSnapshot ({ 0, 0, content.getWidth(), content.getHeight() }, true, 2.0f);

    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (! stream.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, stream))
            return false;
        // Flushing first makes a failed final write show in the status before the file is moved
        // over the target.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void startSnapshotMode (MorvaneEditor& editor)
{
    const auto request = readSnapshotRequest();
    if (! request)
        return;

    // The delayed calls may run after the editor is gone; the pointer is then null and the step is
    // skipped.
    juce::Component::SafePointer<MorvaneEditor> safe (&editor);
    juce::Timer::callAfterDelay (snapshotPrepareDelayMs,
                                 [safe, r = *request]
                                 {
        if (auto* e = safe.getComponent())
            prepareSnapshot (*e, r);
    });
    juce::Timer::callAfterDelay (snapshotCaptureDelayMs,
                                 [safe, target = request->target]
                                 {
        if (auto* e = safe.getComponent())
            captureSnapshot (*e, target);
    });
}
