/*
 * Plays and shows the on-screen keyboard. Mouse positions are doubled into image coordinates,
 * where the key hulls and the switch and wheel crops are defined, and painting halves them back. A
 * press is tested against the switch first, then the wheel, then the keys. A key sends a note-on
 * into the processor's keyboard state, and releasing it or moving to another key sends the
 * matching note-off. Painting and tick read the keyboard state and the wheel and switch atomics
 * rather than the mouse, so MIDI input and mouse playing look the same.
 */
#include "KeyboardView.h"

#include <cmath>

#include "MorvaneProcessor.h"
#include "PanelLayout.h"

namespace qv
{
namespace
{
// Keys 0 to 36 fit in the 64-bit mask that tick builds.
constexpr int numKeys = 37;
// Note-ons and note-offs both use this channel, so each off matches its on.
constexpr int midiChannel = 1;

// The image geometry is at twice the view's scale.
juce::Point<float> toImage (juce::Point<float> viewPoint) noexcept { return viewPoint * 2.0f; }

// The test is half-open: the left and top edges are inside, the right and bottom edges are not.
bool rectangleContains (juce::Rectangle<int> r, juce::Point<float> p) noexcept
{
    return (float) r.getX() <= p.x && p.x < (float) r.getRight() && (float) r.getY() <= p.y
           && p.y < (float) r.getBottom();
}

// An empty crop can never be hit or drawn.
bool hasArea (juce::Rectangle<int> r) noexcept { return r.getWidth() > 0 && r.getHeight() > 0; }

// The key under an image point: black keys first (they overlap the white keys' outlines).
const KeyShape* keyAt (juce::Point<float> p)
{
    const auto& shapes = UiAssets::get().keyShapes;
    // Black keys are tested in a first pass over all shapes and white keys in a second.
    for (const bool black : { true, false })
        for (const auto& shape : shapes)
            if (shape.black == black && shape.hull.contains (p))
                return &shape;
    return nullptr;
}
} // namespace

KeyboardView::KeyboardView (MorvaneProcessor& p) : processor (&p)
{
    const auto& keysUp = UiAssets::get().keysUp;
    // The view is half the image size, with a fixed size used when the image is missing.
    if (keysUp.isValid())
        setSize (keysUp.getWidth() / 2, keysUp.getHeight() / 2);
    else
        setSize (1692, 260);
}

KeyboardView::~KeyboardView() = default;

int KeyboardView::noteForKey (int key, int octaveShift) noexcept
{
    // Key 0 at shift 0 gives note 36. Key 36 at +2 gives 36 + 24 + 36 = 96. Results are clamped to
    // 0..127.
    return juce::jlimit (0, 127, key + 12 * octaveShift + 36);
}

bool KeyboardView::isNoteOn (int key) const
{
    // The note is not clamped here: a note outside 0..127 counts as off. All 16 channels are
    // checked.
    const int note = key + 12 * octave + 36;
    return note >= 0 && note <= 127 && processor->keyboardState.isNoteOnForChannels (0xffff, note);
}

bool KeyboardView::inSwitchArea (juce::Point<float> p) const noexcept
{
    const auto crop = UiAssets::get().switchCrop;
    if (! hasArea (crop))
        return false;
    // The switch crop is grown by 6 image pixels on each side, which is 3 view pixels.
    const juce::Rectangle<int> grown (crop.getX() - 6, crop.getY() - 6, juce::jmax (0, crop.getWidth() + 12),
                                      juce::jmax (0, crop.getHeight() + 12));
    return rectangleContains (grown, p);
}

bool KeyboardView::inWheelArea (juce::Point<float> p) const noexcept
{
    const auto crop = UiAssets::get().wheelCrop;
    return hasArea (crop) && rectangleContains (crop, p);
}

void KeyboardView::mouseDown (const juce::MouseEvent& e)
{
    const auto p = toImage (e.position);
    if (inSwitchArea (p))
    {
        // A switch that MIDI already holds stays MIDI's to release.
        switchSetByPress = ! processor->momentarySwitch.exchange (true);
        repaint();
        return;
    }

    if (inWheelArea (p))
    {
        // The drag starts from the wheel's current value, so it carries on from wherever MIDI or a
        // previous drag left it.
        wheelDragging = true;
        lastMouseY = e.position.y;
        wheelDragValue = processor->wheel.load();
        return;
    }

    pressKeyAt (e.position);
}

void KeyboardView::mouseDrag (const juce::MouseEvent& e)
{
    if (wheelDragging)
    {
        // The travel collects before the dead zone is applied, so a slow drag of a pixel or two
        // per event moves the wheel as far as one fast move would.
        wheelDragValue = juce::jlimit (-1.0f, 1.0f, wheelDragValue + (lastMouseY - e.position.y) * wheelPerPixel);
        // The dead zone applies only to what is sent. For example, dragging up 2 px from 0 stores
        // 2/70 ≈ 0.029 and sends 0, and a third pixel stores 0.043 and sends it.
        const float snapped = std::abs (wheelDragValue) < wheelDeadZone ? 0.0f : wheelDragValue;
        processor->wheel.exchange (snapped);
        lastMouseY = e.position.y;
        repaint();
        return;
    }

    // A drag moves the note from key to key, because pressKeyAt releases the old key first. It
    // does not do this while the switch is on.
    if (! processor->momentarySwitch.load())
        pressKeyAt (e.position);
}

void KeyboardView::mouseUp (const juce::MouseEvent&)
{
    // A release ends a wheel drag, turns off the switch only if this press turned it on, and
    // always lets go of any held key.
    wheelDragging = false;
    if (switchSetByPress)
    {
        switchSetByPress = false;
        if (processor->momentarySwitch.exchange (false))
            repaint();
    }
    releaseKey();
}

void KeyboardView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (inWheelArea (toImage (e.position)))
    {
        // A double click on the wheel returns it to centre.
        processor->wheel.exchange (0.0f);
        repaint();
    }
}

void KeyboardView::pressKeyAt (juce::Point<float> position)
{
    const auto p = toImage (position);
    const auto* shape = keyAt (p);
    const int key = shape != nullptr ? shape->note : -1;

    // Staying on the same key does not retrigger it. Moving from empty space to empty space also
    // returns here, since both are -1.
    if (key == heldKey)
        return;

    releaseKey();
    if (key < 0)
        return;

    const auto box = shape->hull.getBounds();
    // Velocity grows with how far down the key the press lands: 0.25 at the top, about 0.675
    // halfway down, and clamped to 1 near the bottom.
    const float velocity = juce::jlimit (0.2f, 1.0f, 0.25f + 0.85f * (p.y - box.getY()) / box.getHeight());

    heldKey = key;
    // The note is fixed at press time, so the note-off matches it even if the octave changes
    // before release.
    heldMidiNote = noteForKey (key, octave);
    processor->keyboardState.noteOn (midiChannel, heldMidiNote, velocity);
    repaint();
}

void KeyboardView::releaseKey()
{
    if (heldMidiNote >= 0)
        processor->keyboardState.noteOff (midiChannel, heldMidiNote, 0.0f);
    // The repaint in releaseKey also covers a key that was only ever shown by MIDI.
    heldMidiNote = heldKey = -1;
    repaint();
}

void KeyboardView::tick (double)
{
    // One bit per key: bit n is set when key n sounds at the current octave.
    std::uint64_t bits = 0;
    for (int key = 0; key < numKeys; ++key)
        if (isNoteOn (key))
            bits |= std::uint64_t (1) << key;

    const float wheelNow = processor->wheel.load();
    const bool switchNow = processor->momentarySwitch.load();

    // Repaints only when the keys, the wheel or the switch differ from the last tick. lastWheel
    // starts outside the wheel's range, so the first tick always repaints.
    if (bits != lastKeyBits || wheelNow != lastWheel || switchNow != lastSwitch)
    {
        lastKeyBits = bits;
        lastWheel = wheelNow;
        lastSwitch = switchNow;
        repaint();
    }
}

void KeyboardView::drawKey (juce::Graphics& g, const KeyShape& key, const juce::Image& image, bool pressed) const
{
    // A key outside the area being painted is passed over (a neighbour's repaint can reach a
    // pixel row into the keyboard).
    if (! g.clipRegionIntersects ((key.hull.getBounds() * 0.5f).getSmallestIntegerContainer()))
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Clipping to the key's hull, halved into view pixels, means the full image drawn next shows
    // only that key's pixels.
    g.reduceClipRegion (key.hull, juce::AffineTransform::scale (0.5f));
    g.setOpacity (1.0f);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (pressed)
    {
        // The pressed shade is a vertical black gradient over the key's bounds, with alphas from
        // the black or white shade set.
        const auto box = key.hull.getBounds() * 0.5f;
        const auto& shade = key.black ? pressedBlackKeyShade : pressedWhiteKeyShade;
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (shade.top), box.getY(),
                                                           juce::Colours::black.withAlpha (shade.bottom),
                                                           box.getBottom()));
        g.fillRect (box);
    }
}

void KeyboardView::paint (juce::Graphics& g)
{
    const auto& assets = UiAssets::get();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Without the keys image, the view is plain black and nothing else is drawn.
    if (! assets.keysUp.isValid())
    {
        g.fillAll (juce::Colour (0xff000000));
        return;
    }

    g.drawImage (assets.keysUp, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    for (const auto& key : assets.keyShapes)
        if (! key.black && isNoteOn (key.note))
            drawKey (g, key, assets.keysDown, true);

    // Every black key is drawn again, over the shading of pressed white keys beside it.
    for (const auto& key : assets.keyShapes)
    {
        if (! key.black)
            continue;
        const bool on = isNoteOn (key.note);
        drawKey (g, key, on ? assets.keysDown : assets.keysUp, on);
    }

    if (assets.wheelImage.isValid() && hasArea (assets.wheelCrop))
    {
        const float value = processor->wheel.load();
        // The wheel value from -1 to 1 is mapped to a frame from 0 to wheelFrames-1. With 21
        // frames, a value of 0 gives frame 10.
        const int frame = juce::jlimit (0, assets.wheelFrames - 1,
                                        (int) lroundf ((value + 1.0f) * 0.5f * (float) (assets.wheelFrames - 1)));
        const int cols = juce::jmax (1, assets.wheelCols);
        const auto crop = assets.wheelCrop.toFloat() * 0.5f;
        g.setOpacity (1.0f);
        // Frames lie in a grid of cols columns. For example, frame 10 with 4 columns is column 2,
        // row 2 of the wheel image.
        g.drawImage (assets.wheelImage, (int) crop.getX(), (int) crop.getY(), (int) crop.getWidth(),
                     (int) crop.getHeight(), assets.wheelFrameWidth * (frame % cols),
                     assets.wheelFrameHeight * (frame / cols), assets.wheelFrameWidth, assets.wheelFrameHeight);
    }

    // The switch-down image is laid over the switch's crop only while the switch is on.
    if (processor->momentarySwitch.load() && assets.switchDown.isValid() && hasArea (assets.switchCrop))
        g.drawImage (assets.switchDown, assets.switchCrop.toFloat() * 0.5f, juce::RectanglePlacement::stretchToFit);

    // The octave label appears only when the shift is not zero, with a + sign for upward shifts.
    if (octave != 0)
    {
        g.setColour (juce::Colour (0xffd8a85a));
        g.setFont (juce::Font (smallestTextHeight, juce::Font::bold));
        g.drawText ("OCT " + juce::String (octave > 0 ? "+" : "") + juce::String (octave),
                    juce::Rectangle<int> (getWidth() - 110, 8, 90, 16), juce::Justification::centredRight, true);
    }
}
} // namespace qv
