// The extensions panel: the 31 settings as knobs in five printed sections (vocoder, polyphony,
// delay, reverb, system), with position labels for the stepped ones and the vocoder's input LED.

#include "Art.h"
#include "Parameters.h"
#include "SynthTables.h"

namespace art
{
const std::vector<ExtKnob>& extKnobLayout()
{
    static const std::vector<ExtKnob> knobs {
        { "voc_on", 88, 118, -40, 40, 2 },        { "voc_bands", 206, 118, -60, 60, 4 },
        { "voc_gain", 324, 118, -150, 150, 0 },   { "voc_shift", 88, 280, -150, 150, 0 },
        { "voc_q", 206, 280, -150, 150, 0 },      { "voc_hiss", 324, 280, -150, 150, 0 },
        { "voc_attack", 88, 442, -150, 150, 0 },  { "voc_release", 206, 442, -150, 150, 0 },
        { "voc_mix", 324, 442, -150, 150, 0 },    { "voices", 480, 118, -70, 70, 6 },
        { "unison", 598, 118, -60, 60, 4 },       { "detune", 480, 280, -150, 150, 0 },
        { "spread", 598, 280, -150, 150, 0 },     { "priority", 480, 442, -50, 50, 3 },
        { "retrigger", 598, 442, -40, 40, 2 },    { "dly_on", 755, 118, -40, 40, 2 },
        { "dly_time", 873, 118, -150, 150, 12 },  { "dly_fb", 755, 280, -150, 150, 0 },
        { "dly_tone", 873, 280, -150, 150, 0 },   { "dly_mix", 755, 442, -150, 150, 0 },
        { "rev_on", 1030, 118, -40, 40, 2 },      { "rev_size", 1148, 118, -150, 150, 0 },
        { "rev_damp", 1030, 280, -150, 150, 0 },  { "rev_mix", 1148, 280, -150, 150, 0 },
        { "filter_rev", 1305, 118, -40, 40, 2 },  { "analog", 1423, 118, -150, 150, 0 },
        { "mg_sync", 1541, 118, -40, 40, 2 },     { "bend_range", 1305, 280, -150, 150, 13 },
        { "quality", 1423, 280, -40, 40, 2 },     { "midi_out", 1541, 280, -60, 60, 4 },
        { "output", 1423, 442, -150, 150, 0 },
    };
    return knobs;
}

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

void drawSection (juce::Graphics& g, float u1, float u2, const juce::String& title)
{
    const juce::Rectangle<float> area (X (u1), Y (8.0f), X (u2) - X (u1), Y (523.0f) - Y (8.0f));
    g.setColour (colours::printLine);
    g.drawRoundedRectangle (area, 16.0f, 2.6f);
    printText (g, title, font (Weight::bold, 34.0f, 0.1f), area.getX() + 30.0f, Y (34.0f), 0.0f, colours::accent);
}
} // namespace

juce::Image renderExtPanel()
{
    juce::Image img (juce::Image::RGB, panelWidth, panelHeight, true);
    juce::Graphics g (img);
    fillPanelBackground (g, 0x5eed5678);

    printText (g, "MORVANE", font (Weight::extraBold, 40.0f, 0.18f), X (-20.0f), Y (-30.0f), 0.0f, colours::print);
    printText (g, "EXTENSIONS", font (Weight::semiBold, 24.0f, 0.24f), X (-20.0f) + 250.0f, Y (-30.0f), 0.0f, colours::printDim);

    drawSection (g, 20.0f, 404.0f, "VOCODER");
    drawSection (g, 416.0f, 664.0f, "POLYPHONY");
    drawSection (g, 676.0f, 946.0f, "DELAY");
    drawSection (g, 958.0f, 1222.0f, "REVERB");
    drawSection (g, 1234.0f, 1616.0f, "SYSTEM");

    const auto led = P (extLedU, extLedV, 2.0f);
    printText (g, "INPUT", font (Weight::semiBold, 19.0f, 0.1f), led.x - 28.0f, led.y, 1.0f, colours::printDim);
    drawUnlitLed (g, led);

    const float r = unitsToImage (extKnobRadius);
    printScale = 1.1f;
    for (const auto& k : extKnobLayout())
    {
        const int row = findSetting (k.id);
        if (row < 0)
            continue;
        const auto& s = settingInfos()[(size_t) row];
        const auto pivot = P (k.x, k.y);
        drawKnobSocket (g, pivot, r);
        if (k.steps > 0)
        {
            drawPositionLabels (g, pivot, r, k.angleMin, k.angleMax, settingChoices (s), 22.0f);
            // Captions of one row share one line, whatever their scale.
            drawKnobCaption (g, pivot, r, caption (s), true);
        }
        else
        {
            juce::StringArray marks;
            const bool bipolar = s.min < 0.0f && s.max > 0.0f && -s.min == s.max;
            for (int i = 0; i <= 20; ++i)
            {
                const int v = bipolar ? i / 2 - 5 : i / 2;
                // Signed figures with a true minus sign.
                const juce::String sign = v > 0 ? "+" : (v < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String());
                marks.add (i % 2 != 0 ? juce::String() : (bipolar ? sign + juce::String (std::abs (v)) : juce::String (v)));
            }
            drawScale (g, pivot, r, k.angleMin, k.angleMax, marks, true);
            drawKnobCaption (g, pivot, r, caption (s), true);
        }
    }
    printScale = 1.0f;
    drawScrew (g, { 22.0f, 22.0f }, 30.0f);
    drawScrew (g, { (float) panelWidth - 22.0f, 22.0f }, 75.0f);
    drawScrew (g, { 22.0f, (float) panelHeight - 22.0f }, 100.0f);
    drawScrew (g, { (float) panelWidth - 22.0f, (float) panelHeight - 22.0f }, 140.0f);
    return img;
}
} // namespace art
