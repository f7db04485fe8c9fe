#pragma once
// The SYNTH tab: the front panel with its 36 knobs, 35 jacks, four LEDs and the patch cables
// hanging between the jacks. Knobs turn with the mouse; cables are carried from jack to jack, and
// every edit of the patch goes to the processor as a whole new cable list.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

#include "CableRope.h"
#include "KnobGesture.h"
#include "MorvaneProcessor.h"
#include "PanelLayout.h"
#include "UiAssets.h"

namespace qv
{
// New cables take the first five cable colours in turn; black is only ever chosen in the menu.
constexpr int numNewCableColours = 5;
inline const char* cableColourName (int i) noexcept { return cableColourNames[i]; }

// Item ids of the jack menu: "Unplug", and the colours from the first one on.
constexpr int jackMenuUnplugId = 1;
constexpr int jackMenuFirstColourId = 100;

class PanelView : public juce::Component, private KnobGesture::Knobs
{
public:
    explicit PanelView (MorvaneProcessor&);
    ~PanelView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // The editor's clock ticks the panel this often; the cables swing on it.
    static constexpr double tickPeriodMs = 16.0;
    // One tick at the given time (milliseconds of the high-resolution clock): steps the moving
    // cables and repaints what changed since the last tick.
    void tick (double nowMs);

    // Rebuilds the drawn cables from the processor's list; cables whose ends did not change keep
    // their shape and motion.
    void rebuildCables();

    // The real value of a knob's parameter (the step index of a rotary switch), and setting it.
    float getKnobValue (int knob) const override;
    void setKnobValue (int knob, float value) override;

    // The knob or jack under a point, or -1.
    int findKnobAt (juce::Point<float> p) const override;
    int findJackAt (juce::Point<float> p) const;

    // The jack's pop-up menu, what choosing one of its items does, and opening it at the mouse.
    juce::PopupMenu buildJackMenu (int jack) const;
    void applyJackMenuChoice (int jack, int itemId);
    void showJackMenu (int jack);

    const std::vector<CableRope>& cableRopes() const noexcept { return ropes; }
    bool isCarryingCable() const noexcept { return drag.active; }
    int hoveredJack() const noexcept { return hoverJack; }
    int hoveredKnob() const noexcept { return hoverKnob; }

    // Told about every area the view asks to have repainted.
    std::function<void (juce::Rectangle<int>)> onRepaintRequest;

private:
    struct PanelKnob
    {
        int row = 0;
        float x = 0.0f, y = 0.0f;
        float radius = 0.0f;
        bool big = false;
        int steps = 0;
        float angleMin = 0.0f, angleMax = 0.0f;
        float lastValue = -1.0f;
        juce::RangedAudioParameter* param = nullptr;
    };

    struct PanelJack
    {
        int jack = 0;
        float x = 0.0f, y = 0.0f;
        float topX = 0.0f, topY = 0.0f; // top of a plug standing in the jack
        bool isOutput = false;
    };

    // The cable being carried: one end stays in sourceJack, the other hangs at the mouse.
    struct CableDrag
    {
        bool active = false;
        int sourceJack = -1;
        juce::Point<float> mouse;
        juce::String colour;
        Rope rope;
    };

    juce::RangedAudioParameter* knobParameter (int knob) const override;
    int knobSteps (int knob) const override;
    float knobTravel (int knob) const override;
    bool flipsOnPress (int knob) const override;
    std::optional<float> knobDefault (int knob) const override;

    const Filmstrip& stripOf (const PanelKnob& knob) const noexcept;
    float knobAngle (const PanelKnob& knob) const;
    juce::Rectangle<int> knobArea (const PanelKnob& knob) const;
    float ledLevel (int led) const noexcept;
    juce::Point<float> ledPosition (int led) const noexcept;
    juce::Point<float> plugTop (int jack) const noexcept;
    bool isJack (int jack) const noexcept { return jack >= 0 && jack < (int) jacks.size(); }
    bool canDropOn (int jack) const noexcept;

    int valueBoxKnob() const noexcept;
    juce::Rectangle<int> knobBoxArea (const PanelKnob& knob, float value) const;
    juce::Rectangle<int> jackFocusArea (int jack) const;
    juce::Point<float> carriedPlugBase() const noexcept;
    juce::Rectangle<int> carriedPlugArea() const;
    // The shadow under a plug raised by lift (1 for the carried plug) standing on base.
    juce::Rectangle<float> liftedPlugShadow (juce::Point<float> base, float lift) const noexcept;

    // The steps of a paint, from the panel up.
    void paintBackground (juce::Graphics& g);
    void paintLeds (juce::Graphics& g) const;
    void paintKnobs (juce::Graphics& g) const;
    void paintJackRings (juce::Graphics& g) const;
    void traceCables (juce::Rectangle<int> clip);
    void paintCables (juce::Graphics& g, const juce::Path& carriedPath, bool shadows) const;
    void paintStandingPlugs (juce::Graphics& g);

    void drawPlug (juce::Graphics& g, juce::Point<float> base, const juce::String& colour, float lift);
    void drawCable (juce::Graphics& g, const juce::Path& path, const juce::String& colour, bool shadow) const;
    void drawJackHighlight (juce::Graphics& g, const PanelJack& jack, juce::Colour colour) const;
    void drawValueBoxOfSubject (juce::Graphics& g);
    bool paintsOneToOne (juce::Graphics& g) const;
    const juce::Image& naturalSizePlug (const juce::String& colour, const juce::Image& image);

    // A press on a jack: the right button opens its menu, Alt unplugs it, otherwise the hand
    // pulls out the jack's top cable or, on a free jack, starts a new one.
    void jackMouseDown (const juce::MouseEvent& e);
    void unplugAll (int jack);
    int lastCableAt (int jack) const; // index in the processor's list, or -1
    void startNewCable (int jack, juce::Point<float> at);
    void pullOutCable (size_t index, int jack, juce::Point<float> at);
    void carryTo (juce::Point<float> p);
    void dropCarriedCable (juce::Point<float> p);
    void commitCables (std::vector<Cable> list);

    void repaintArea (juce::Rectangle<int> area);
    void repaintAll() { repaintArea (getLocalBounds()); }

    MorvaneProcessor& processor;
    const UiAssets& assets;
    std::vector<PanelKnob> knobs;
    std::vector<PanelJack> jacks;
    std::vector<CableRope> ropes;
    CableDrag drag;
    KnobGesture knobGesture;

public:
    // The knob drag under way, kept by knobGesture and read here under the panel's own names.
    const int& dragKnob { knobGesture.dragKnob };                  // -1 when no knob is turned
    const float& dragAccum { knobGesture.dragAccum };              // travel a rotary switch has collected
    const juce::Point<float>& lastMouse { knobGesture.lastMouse }; // at the drag's previous event

private:
    int hoverKnob = -1;
    int hoverJack = -1;
    int colourCounter = 0;
    float lastLed[numPanelLeds] { -1.0f, -1.0f, -1.0f, -1.0f };
    double lastTickMs = 0.0;
    // Where the carried plug was drawn at the last tick, so its next move erases it.
    juce::Rectangle<int> lastCarriedPlugArea;
    // The background and the standing plugs resampled once to the size they take at natural
    // scale, so that a paint at that scale copies pixels instead of resampling the artwork.
    juce::Image naturalBackground;
    std::map<juce::String, juce::Image> naturalPlugs;
    std::vector<juce::Path> cablePaths; // kept between paints to reuse its storage

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelView)
};
} // namespace qv
