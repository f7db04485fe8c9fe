// The extensions panel: the 31 settings as knobs in five printed sections (vocoder, polyphony,
// delay, reverb, system), with position labels for the stepped ones and the vocoder's input LED.

#include "Art.h"
#include "PanelLayout.h"
#include "Parameters.h"
#include "SynthTables.h"

namespace art
{
namespace
{
juce::Point<float> P (float u, float v, float h = 0.0f) { return panelToImage (u, v, h); }
float X (float u) { return panelToImage (u, 0.0f).x; }
float Y (float v) { return panelToImage (0.0f, v).y; }

// The caption under a setting's knob: its name without the section's own word.
juce::String caption (const SettingInfo& s)
{
    const juce::String name (s.name);
    for (auto prefix : { "Vocoder", "Delay", "Reverb" })
    {
        if (name == prefix)
            return "On / Off";
        if (name.startsWith (juce::String (prefix) + " "))
            return name.fromFirstOccurrenceOf (" ", false, false);
    }
    return name;
}

void drawSection (juce::Graphics& g, Layout& layout, float u1, float u2, const juce::String& title)
{
    const juce::Rectangle<float> area (X (u1), Y (8.0f), X (u2) - X (u1), Y (523.0f) - Y (8.0f));
    g.setColour (colours::printLine);
    g.drawRoundedRectangle (area, 16.0f, 2.6f);
    layout.keepClearOfFrame (area, juce::String ("the frame of ") + title);
    printText (g, layout, title, font (Weight::bold, 34.0f, 0.1f), area.getX() + 30.0f, Y (34.0f), 0.0f,
               colours::accent);
}
} // namespace

juce::Image renderExtPanel()
{
    juce::Image img (juce::Image::RGB, panelWidth, panelHeight, true);
    juce::Graphics g (img);
    fillPanelBackground (g, 0x5eed5678);
    Layout layout;
    // Print, then the hardware over it, as on the synth panel.
    InkLayer ink;
    auto& print = ink.g;
    juce::Image hardware (juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics metal (hardware);

    printText (print, layout, "MORVANE", font (Weight::extraBold, 40.0f, 0.18f), X (-20.0f), Y (-30.0f), 0.0f,
               colours::print);
    printText (print, layout, "EXTENSIONS", font (Weight::semiBold, 28.0f, 0.2f), X (-20.0f) + 250.0f, Y (-30.0f), 0.0f,
               colours::printDim);

    drawSection (print, layout, 20.0f, 404.0f, "VOCODER");
    drawSection (print, layout, 416.0f, 664.0f, "POLYPHONY");
    drawSection (print, layout, 676.0f, 946.0f, "DELAY");
    drawSection (print, layout, 958.0f, 1222.0f, "REVERB");
    drawSection (print, layout, 1234.0f, 1616.0f, "SYSTEM");

    const auto led = P (extInputLedU, extInputLedV, ledHeight);
    layout.keepClear (led, 20.0f, "input LED");
    printText (print, layout, "INPUT", fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.08f), led.x - 30.0f, led.y,
               1.0f, colours::printDim);
    drawUnlitLed (metal, led);

    PrintStyle style;
    style.captionScale = 1.1f;
    style.figureScale = 1.3f;
    // Knobs stand 190 px apart in a row: two long captions side by side keep apart on two lines.
    style.captionMaxWidth = 170.0f;
    // The rows have room to spare: captions stand clear of the position labels that hang under
    // the dials of the many-position switches.
    style.captionAir = 8.0f;
    for (const auto& k : extKnobInfos)
    {
        const int row = findSetting (k.id);
        if (row < 0)
            continue;
        const auto& s = settingInfos()[(size_t) row];
        const auto pivot = P (k.x, k.y);
        const float r = unitsToImage (k.radius);
        drawKnobSocket (metal, pivot, r);
        const int hitArea = layout.keepClear ({ pivot.x, pivot.y - knobHitLift * r }, extKnobHitFactor * r,
                                              juce::String (k.id) + " knob");
        if (k.steps > 0)
        {
            // A dozen positions round one knob leave each label less room; the panel's wide
            // sections let the labels stand well apart, on leaders where they must.
            drawPositionLabels (print, layout, pivot, r, k.angleMin, k.angleMax, settingChoices (s),
                                k.steps > 6 ? 26.0f : 29.0f, extKnobHitFactor, 22.0f);
            // Captions of one row share one line, whatever their scale.
            drawKnobCaption (print, layout, style, pivot, r, caption (s), true);
        }
        else
        {
            const bool decibels = settingIsDecibels (s);
            const bool bipolar = s.min < 0.0f && s.max > 0.0f && -s.min == s.max;
            // Levels read in decibels, a figure every 6 dB; the others from 0 to 10, or -5 to +5
            // about a centre.
            const auto marks = decibels
                                   ? scaleMarks (s.min, s.max, 6.0f, 2)
                                   : (bipolar ? scaleMarks (-5.0f, 5.0f, 1.0f, 2) : scaleMarks (0.0f, 10.0f, 1.0f, 2));
            layout.exempt = hitArea;
            const float scaleBottom = drawScale (print, layout, style, pivot, r, k.angleMin, k.angleMax, marks, true,
                                                 -1, decibels ? "dB" : "");
            layout.exempt = -1;
            drawKnobCaption (print, layout, style, pivot, r, caption (s), true, scaleBottom);
        }
    }
    drawCornerScrews (metal, { 30.0f, 75.0f, 100.0f, 140.0f });
    layout.reportCrowding ("background_ext");
    ink.printOnto (img, 0x5eed5678);
    g.drawImageAt (hardware, 0, 0);
    return img;
}
} // namespace art
