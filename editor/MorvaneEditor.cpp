/*
 * Lays out one column of views inside a single content component at the natural size, then scales
 * that component with a transform to fit the window on every resize. The editor also listens to
 * its top-level window. Each move or resize made while the interface fills the editor starts a
 * short timer. If the window still stands at the same place when the timer fires, that place
 * becomes the remembered place at its own size and is passed to onWindowPlaceAtOwnSize. The tabs,
 * the octave buttons and the processor's cable and preset changes reach the views through
 * callbacks set in the constructor; the destructor clears the processor's ones.
 */
#include "MorvaneEditor.h"

#include "SnapshotMode.h"

MorvaneEditor::MorvaneEditor (MorvaneProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), topBar (p), panelView (p), extPanelView (p), keyboardView (p),
      lowerBar (p)
{
    // The natural width is the patch panel's width, and the natural height is the sum of the
    // keyboard, the panel and the two bars.
    naturalWidth = panelView.getWidth();
    naturalHeight = keyboardView.getHeight() + panelView.getHeight() + topBarHeight + lowerBarHeight;

    addAndMakeVisible (content);
    for (juce::Component* view :
         { (juce::Component*) &topBar, (juce::Component*) &panelView, (juce::Component*) &extPanelView,
           (juce::Component*) &keyboardView, (juce::Component*) &lowerBar })
        content.addAndMakeVisible (view);

    // Every view is placed in natural pixels, and only content is transformed later, so the
    // children's coordinates never change with the window size.
    content.setBounds (0, 0, naturalWidth, naturalHeight);
    topBar.setBounds (0, 0, naturalWidth, topBarHeight);
    panelView.setTopLeftPosition (0, topBarHeight);
    extPanelView.setTopLeftPosition (0, topBarHeight);
    // The extensions panel takes the patch panel's place and stays hidden until the top bar
    // reports tab 1.
    extPanelView.setVisible (false);
    keyboardView.setTopLeftPosition (0, topBarHeight + panelView.getHeight());
    lowerBar.setBounds (0, keyboardView.getBottom(), naturalWidth, lowerBarHeight);

    topBar.onTabChanged = [this] (int tab)
    {
        panelView.setVisible (tab == 0);
        extPanelView.setVisible (tab == 1);
    };
    lowerBar.onOctaveChange = [this] (int delta)
    {
        keyboardView.releaseKey();
        // The octave is kept within -2..2; at 2, "+" gives jlimit (-2, 2, 3) = 2, so nothing
        // moves.
        keyboardView.octave = juce::jlimit (-2, 2, keyboardView.octave + delta);
        keyboardView.repaint();
        lowerBar.octaveShown = keyboardView.octave;
        lowerBar.repaint();
    };
    // The processor holds these lambdas, which capture this, so the destructor resets them to
    // nullptr.
    processorRef.onCablesChanged = [this] { panelView.rebuildCables(); };
    processorRef.onPresetChanged = [this] { topBar.refreshPresetName(); };

    setResizable (true, true);
    // The window may range from half to 1.4 times the natural size, always in the natural
    // proportions.
    windowFit.setSizeLimits (naturalWidth / 2, naturalHeight / 2, (int) (naturalWidth * 1.4),
                             (int) (naturalHeight * 1.4));
    windowFit.setFixedAspectRatio ((double) naturalWidth / (double) naturalHeight);
    setConstrainer (&windowFit);
    // Opens at 0.78 of the natural size, truncated to whole pixels.
    setSize ((int) (naturalWidth * openingSizeFactor), (int) (naturalHeight * openingSizeFactor));

    viewClock.add (panelView);
    viewClock.add (extPanelView);
    viewClock.add (keyboardView);
    viewClock.add (lowerBar);
    // Each vertical blank passes the high-resolution millisecond counter to viewClock.beat, which
    // ticks the four views added above.
    vblank = juce::VBlankAttachment (this, [this] { viewClock.beat (juce::Time::getMillisecondCounterHiRes()); });

    startSnapshotMode (*this);
}

MorvaneEditor::~MorvaneEditor()
{
    // watchedWindow is a SafePointer, so it is already null if the window has gone.
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);
    processorRef.onCablesChanged = nullptr;
    processorRef.onPresetChanged = nullptr;
}

void MorvaneEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (backgroundColour)); }

void MorvaneEditor::resized()
{
    // Guards the divisions below against a zero natural width.
    if (naturalWidth <= 0)
        return;
    // The transform may enlarge the content up to the widest the constrainer allows, for example
    // 1.4 times unless the screen limits it.
    const float maxScale = (float) windowFit.getMaximumWidth() / (float) naturalWidth;
    content.setTransform (qv::fitInside ({ getWidth(), getHeight() }, { naturalWidth, naturalHeight }, maxScale));
}

void MorvaneEditor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    if (window == watchedWindow.getComponent())
        return;
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);
    // When the editor is itself the top-level component, there is no separate window to watch.
    watchedWindow = window != this ? window : nullptr;
    if (watchedWindow != nullptr)
        watchedWindow->addComponentListener (this);
}

bool MorvaneEditor::interfaceFillsEditor() const
{
    // To within the pixel that rounding leaves.
    const auto shown = getLocalArea (&content, content.getLocalBounds());
    return std::abs (shown.getWidth() - getWidth()) <= 1 && std::abs (shown.getHeight() - getHeight()) <= 1;
}

bool MorvaneEditor::windowStandsAt (juce::Point<int> place) const
{
    // Requires a showing window at exactly that place with the interface filling the editor, so a
    // place reached at an imposed size never matches.
    return watchedWindow != nullptr && watchedWindow->isShowing() && watchedWindow->getPosition() == place
           && interfaceFillsEditor();
}

std::optional<juce::Point<int>> MorvaneEditor::windowPlaceAtOwnSize() const
{
    // While the timer is still running, a place the window holds right now already counts.
    if (isTimerRunning() && placeToSettle.has_value() && windowStandsAt (*placeToSettle))
        return placeToSettle;
    return placeAtOwnSize;
}

void MorvaneEditor::componentMovedOrResized (juce::Component& window, bool, bool)
{
    // A place counts once the window has stood there at its own size for a moment: a window
    // manager that tiles or maximizes a new window moves it about at its own size first, in the
    // same breath as it gives it the size it imposes.
    placeToSettle.reset();
    // Any further move restarts the wait, so only the last place held for placeSettleMs can
    // settle.
    stopTimer();
    if (! window.isShowing() || ! interfaceFillsEditor())
        return;
    placeToSettle = window.getPosition();
    startTimer (placeSettleMs);
}

void MorvaneEditor::timerCallback()
{
    stopTimer();
    // The place is checked again when the timer fires, and a place equal to the one already
    // recorded is not reported twice.
    if (! placeToSettle.has_value() || ! windowStandsAt (*placeToSettle) || placeAtOwnSize == placeToSettle)
        return;
    placeAtOwnSize = placeToSettle;
    if (onWindowPlaceAtOwnSize != nullptr)
        onWindowPlaceAtOwnSize (*placeAtOwnSize);
}
