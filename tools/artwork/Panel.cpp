// The synth panel: the knob sections on the left, the patch field with its jacks and diagram on
// the right, the ESP below it. Every knob, jack and LED stands where the tables put it, through
// the same projection the editor uses.

#include "Art.h"
#include "PanelLayout.h"
#include "Parameters.h"
#include "SynthTables.h"

#include <algorithm>
#include <cmath>

namespace art
{
namespace
{
juce::Point<float> P (float u, float v, float h = 0.0f) { return panelToImage (u, v, h); }
float X (float u) { return panelToImage (u, 0.0f).x; }
float Y (float v) { return panelToImage (0.0f, v).y; }

juce::Point<float> jackPoint (const char* id)
{
    const int j = findJack (id);
    return P (jackInfos[j].x, jackInfos[j].y);
}

constexpr float jackNut = 30.0f; // radius of a jack's nut in image pixels

// ---------------------------------------------------------------------------------------------

void drawLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float width = 2.6f)
{
    g.setColour (colours::printLine);
    g.drawLine ({ a, b }, width);
}

void drawArrowHead (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> from)
{
    const auto d = (tip - from);
    const float len = d.getDistanceFromOrigin();
    if (len <= 0.0f)
        return;
    const juce::Point<float> u (d.x / len, d.y / len), n (-u.y, u.x);
    juce::Path p;
    p.startNewSubPath (tip);
    p.lineTo (tip - u * 15.0f + n * 7.0f);
    p.lineTo (tip - u * 15.0f - n * 7.0f);
    p.closeSubPath();
    g.setColour (colours::printLine);
    g.fillPath (p);
}

// A polyline of the patch diagram, with an arrowhead at its end.
void drawFlow (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, bool arrow = true)
{
    std::vector<juce::Point<float>> p (points);
    juce::Path path;
    path.startNewSubPath (p[0]);
    for (size_t i = 1; i < p.size(); ++i)
        path.lineTo (i + 1 == p.size() && arrow ? p[i] - (p[i] - p[i - 1]) * (8.0f / p[i].getDistanceFrom (p[i - 1]))
                                                : p[i]);
    g.setColour (colours::printLine);
    g.strokePath (path, juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    if (arrow)
        drawArrowHead (g, p.back(), p[p.size() - 2]);
}

void drawBlock (juce::Graphics& g, Layout& layout, juce::Rectangle<float> r, const juce::String& title)
{
    g.setColour (colours::panel.darker (0.3f));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (colours::printLine);
    g.drawRoundedRectangle (r, 8.0f, 2.4f);
    printText (g, layout, title, fontWithCap (Weight::bold, smallestPrintCapPx, 0.05f), r.getCentreX(), r.getCentreY(),
               0.5f, colours::print);
}

void drawJack (juce::Graphics& g, juce::Point<float> c, bool output)
{
    const float s = sinThetaF, k = cosThetaF;
    // A hex nut on a threaded bush; the socket hole in its middle. Outputs have a light ring
    // printed around them, as on most patchable panels.
    if (output)
    {
        g.setColour (colours::print.withAlpha (0.85f));
        g.drawEllipse (c.x - 36.0f, c.y - 36.0f * k, 72.0f, 72.0f * k, 2.4f);
    }
    const float h = 8.0f; // nut height in image pixels
    // The nut is short: its shadow hugs it, a little more to the lower right.
    drawContactShadow (g, c, jackNut - 1.0f, h, 0.6f, 5.0f);
    juce::Path hex, hexTop;
    for (int i = 0; i < 6; ++i)
    {
        const float a = juce::MathConstants<float>::pi / 3.0f * (float) i + 0.26f;
        const juce::Point<float> p (c.x + jackNut * std::cos (a), c.y + jackNut * std::sin (a) * k);
        if (i == 0)
        {
            hex.startNewSubPath (p);
            hexTop.startNewSubPath (p.translated (0.0f, -h * s));
        }
        else
        {
            hex.lineTo (p);
            hexTop.lineTo (p.translated (0.0f, -h * s));
        }
    }
    hex.closeSubPath();
    hexTop.closeSubPath();
    g.setColour (juce::Colour (0xff505052));
    g.fillPath (hex);
    juce::ColourGradient nut (juce::Colour (0xffdadad6), c.x - jackNut, c.y - jackNut, juce::Colour (0xff4a4a4c),
                              c.x + jackNut, c.y + jackNut, false);
    nut.addColour (0.45, juce::Colour (0xff9a9a98));
    g.setGradientFill (nut);
    g.fillPath (hexTop);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (hexTop, juce::PathStrokeType (1.2f));
    const juce::Point<float> top (c.x, c.y - h * s);
    // Threaded bush and hole.
    juce::ColourGradient bush (juce::Colour (0xff8a8a88), top.x - 18.0f, top.y - 18.0f, juce::Colour (0xff2a2a2b),
                               top.x + 18.0f, top.y + 18.0f, false);
    g.setGradientFill (bush);
    g.fillEllipse (top.x - 18.0f, top.y - 18.0f * k, 36.0f, 36.0f * k);
    g.setColour (juce::Colour (0xff030303));
    g.fillEllipse (top.x - 11.0f, top.y - 11.0f * k, 22.0f, 22.0f * k);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawEllipse (top.x - 11.0f, top.y - 11.0f * k + 1.0f, 22.0f, 22.0f * k, 1.0f);
}

struct JackLabel
{
    const char* id;
    const char* line1;
    const char* line2;  // null for a one-line name
    bool below;         // printed under the jack (the ESP row, whose LEDs stand above it, and PHONES,
                        // which stands closer under SIGNAL OUT than the rows do)
    float shift = 0.0f; // sideways from the jack (image pixels), away from a close neighbour's name
};

// The printed names of the jacks, in jack order. The rows of the patch field are close together,
// so below the top row names keep to one line; the second row's lines would meet the tags under
// the top row. VCO 2 CV stands between two rows, where two short lines clear its neighbour's ring.
// Names of jacks that stand close in a row move a little apart, and MVCA OUT off the line that
// comes down from MVCA CONTROL.
// clang-format off
const JackLabel jackLabels[] = {
    { "total_in", "TOTAL", nullptr, false },      { "freq_in", "FREQ", nullptr, false },
    { "ext_sig_in", "EXT", "SIGNAL", false },     { "hpf_cut_in", "HPF", "CUTOFF", false },
    { "lpf_cut_in", "LPF", "CUTOFF", false },     { "gain_in", "VCA", "GAIN", false },
    { "signal_out", "SIGNAL", "OUT", false },     { "phones_out", "PHONES", nullptr, true },
    { "mg_tri_out", "MG TRI", nullptr, false },   { "mg_sq_out", "MG RECT", nullptr, false, -8.0f },
    { "eg1_out", "EG1 OUT", nullptr, false, 6.0f },     { "eg2_rev_out", "EG2 REV", nullptr, false },
    { "vco2_cv_in", "VCO 2", "CV", false },       { "vco12_cv_in", "VCO 1+2 CV", nullptr, false, -20.0f },
    { "kbd_cv_out", "KBD CV", nullptr, false, 6.0f },   { "sh_clock_in", "S/H CLOCK", nullptr, false },
    { "eg1_rev_out", "EG1 REV", nullptr, false, -8.0f }, { "vca_ctrl_in", "MVCA", "CONTROL", false, 10.0f },
    { "eg1_trig_in", "EG1 TRIG", nullptr, false }, { "kbd_trig_in", "TRIG IN", nullptr, false, -8.0f },
    { "kbd_trig_out", "KBD TRIG", nullptr, false, 6.0f }, { "sh_in", "S/H IN", nullptr, false },
    { "sh_out", "S/H OUT", nullptr, false },      { "vca_in", "MVCA IN", nullptr, false },
    { "vca_out", "MVCA OUT", nullptr, false, 10.0f },    { "pink_out", "PINK", nullptr, false, 6.0f },
    { "white_out", "WHITE", nullptr, false },     { "wheel_out", "WHEEL", nullptr, false },
    { "msw_out", "MOM. SW", nullptr, false },     { "esp_in", "SIGNAL IN", nullptr, true },
    { "esp_amp_out", "AMP OUT", nullptr, true },  { "esp_bpf_out", "BPF OUT", nullptr, true },
    { "esp_fv_out", "F/V CV", nullptr, true },    { "esp_env_out", "ENV OUT", nullptr, true, -10.0f },
    { "esp_trig_out", "TRIG OUT", nullptr, true, 10.0f },
};
// clang-format on

// The printed names and tags start where the ring the editor draws round a hovered jack ends
// above and below it, seen squashed by the tilt (image pixels, which are twice view pixels). Where
// two jacks stand one above the other (115 px apart) a name of the lower one fills the room
// between the two rings, which sets the names' size; the layout report keeps lettering clear of
// the jacks' art, inside the rings.
constexpr float labelOffset = (jackRingWidth + jackRingStroke) * 0.5f * 2.0f * cosThetaF; // from a jack's centre

// In Inter's own spacing, narrower than the rest of the print, so that neighbours in a row stay
// apart.
juce::Font jackNameFont() { return fontWithCap (Weight::bold, namePrintCapPx, 0.0f); }
juce::Font tagFont() { return fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.06f); }

// The y for printText of a line of capitals whose ink starts labelOffset below (direction +1) or
// ends labelOffset above (-1) the jack at y.
float besideRing (float y, const juce::Font& f, float direction)
{
    const float baseline = direction > 0.0f ? y + labelOffset + inkCapHeight (f) : y - labelOffset;
    return baseline - capHeight (f) * 0.5f;
}

void drawJackLabel (juce::Graphics& g, Layout& layout, const JackLabel& l, juce::Point<float> c)
{
    const auto f = jackNameFont();
    const juce::ScopedValueSetter<float> named (layout.minimumCapPx, namePrintCapPx);
    const float x = c.x + l.shift;
    if (l.below)
    {
        printText (g, layout, l.line1, f, x, besideRing (c.y, f, 1.0f));
        return;
    }
    // The lowest line's ink ends just outside the ring.
    const juce::String lowest (l.line2 != nullptr ? l.line2 : l.line1);
    float y = besideRing (c.y, f, -1.0f) - inkBelowBaseline (lowest, f);
    if (l.line2 != nullptr)
    {
        printText (g, layout, l.line2, f, x, y);
        y -= capHeight (f) + 7.0f;
    }
    printText (g, layout, l.line1, f, x, y);
}

// ---------------------------------------------------------------------------------------------

void drawKnob (juce::Graphics& metal, juce::Graphics& g, Layout& layout, const PrintStyle& style, int k)
{
    const auto& info = knobInfos[k];
    const auto pivot = P (info.x, info.y);
    const float r = unitsToImage (info.radius);
    drawKnobSocket (metal, pivot, r);
    const int hitArea = layout.keepClear ({ pivot.x, pivot.y - knobHitLift * r }, panelKnobHitFactor * r,
                                          juce::String (info.id) + " knob");
    const auto labels = knobChoiceLabels (k);
    if (info.steps > 0 && labels.size() == info.steps)
    {
        // The switches' labels share their corner with the column headings: they stay close.
        drawPositionLabels (g, layout, pivot, r, info.angleMin, info.angleMax, labels, 26.5f, panelKnobHitFactor,
                            12.0f);
        drawKnobCaption (g, layout, style, pivot, r, knobLabels[k].label, false);
    }
    else
    {
        // Knobs that tune about a centre read from -5 to +5 and mark it.
        const bool centred = knobIsBipolar (k);
        const auto marks = centred ? scaleMarks (-5.0f, 5.0f, 1.0f, 2) : scaleMarks (0.0f, 10.0f, 1.0f, 2);
        layout.exempt = hitArea;
        const float scaleBottom = drawScale (g, layout, style, pivot, r, info.angleMin, info.angleMax, marks, true,
                                             centred ? marks.indexOf ("0") : -1);
        layout.exempt = -1;
        // The volume knob shares its corner with the jack names below it: its caption goes on
        // top.
        if (juce::String (info.id) == "volume")
            printText (g, layout, "VOLUME", fontWithCap (Weight::bold, namePrintCapPx, 0.05f), pivot.x,
                       pivot.y - r - 64.0f, 0.5f, colours::print);
        else
            drawKnobCaption (g, layout, style, pivot, r, knobLabels[k].label, true, scaleBottom);
    }
}

void drawKnobSections (juce::Graphics& g, Layout& layout)
{
    // One printed frame around all knob sections, with dividers between the columns.
    const float top = Y (-32.0f), bottom = Y (523.0f), left = X (-30.0f), right = X (925.0f);
    const float headerY = Y (-12.0f), headerLine = Y (8.0f);
    g.setColour (colours::printLine);
    g.drawRoundedRectangle ({ left, top, right - left, bottom - top }, 16.0f, 2.6f);
    layout.keepClearOfFrame ({ left, top, right - left, bottom - top }, "the knob sections' frame");

    const auto titleFont = font (Weight::bold, 34.0f, 0.1f);
    auto title = [&] (const juce::String& t, float x, float y)
    { printText (g, layout, t, titleFont, x, y, 0.5f, colours::accent); };
    auto vline = [&] (float u, float v1, float v2)
    {
        drawLine (g, { X (u), Y (v1) }, { X (u), Y (v2) });
        layout.keepClear (juce::Rectangle<float> (X (u) - 2.0f, Y (v1), 4.0f, Y (v2) - Y (v1)), "a column line");
    };
    auto hline = [&] (float u1, float u2, float v)
    {
        drawLine (g, { X (u1), Y (v) }, { X (u2), Y (v) });
        layout.keepClear (juce::Rectangle<float> (X (u1), Y (v) - 2.0f, X (u2) - X (u1), 4.0f), "a rule");
    };

    // Header row: titles over each column group and a rule under them.
    title ("VCO 1", X (70.0f), headerY);
    title ("VCO 2", X (195.0f), headerY);
    title ("MIXER", X (316.0f), headerY);
    title ("HPF", X (426.5f), headerY);
    title ("LPF", X (538.5f), headerY);
    title ("EG2", X (872.3f), headerY);
    hline (-30.0f, 261.5f, 8.0f);
    hline (261.5f, 594.5f, 8.0f);
    hline (817.0f, 925.0f, 8.0f);
    juce::ignoreUnused (headerLine);

    // Column dividers.
    vline (261.5f, -32.0f, 523.0f);
    vline (369.0f, -32.0f, 523.0f);
    vline (482.0f, -32.0f, 523.0f);
    vline (594.5f, -32.0f, 523.0f);
    vline (706.0f, 208.0f, 523.0f);
    vline (817.0f, 248.0f, 523.0f);
    vline (817.0f, -32.0f, 208.0f);

    // VCO: a rule above portamento and master tune.
    hline (-30.0f, 261.5f, 392.0f);
    // Mixer above frequency modulation.
    hline (261.5f, 369.0f, 282.0f);
    title ("FREQ MOD", X (315.0f), Y (303.0f));
    hline (261.5f, 369.0f, 324.0f);
    // Filter modulation.
    const auto sub = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.1f);
    for (float u : { 426.5f, 538.5f })
        printText (g, layout, "MODULATION", sub, X (u), Y (305.0f), 0.5f, colours::printDim);
    // The rule runs on either side of the two headings, a little way off them (panel units).
    const float gap = (textWidth ("MODULATION", sub) * 0.5f + 12.0f) / pxPerUnit;
    hline (370.0f, 426.5f - gap, 305.0f);
    hline (426.5f + gap, 538.5f - gap, 305.0f);
    hline (538.5f + gap, 593.0f, 305.0f);
    // MG and EG1 under the name plate.
    hline (594.5f, 817.0f, 208.0f);
    title ("MG", X (650.3f), Y (236.0f));
    title ("EG1", X (752.0f), Y (236.0f));
    hline (594.5f, 817.0f, 249.0f);
}

void drawNamePlate (juce::Graphics& g, Layout& layout)
{
    const float cx = X (705.75f);
    printText (g, layout, "MORVANE", font (Weight::extraBold, 70.0f, 0.16f), cx, Y (62.0f), 0.5f, colours::print);
    g.setColour (colours::accent);
    g.fillRect (cx - 150.0f, Y (96.0f), 300.0f, 3.0f);
    const auto f = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.18f);
    printText (g, layout, "POLYPHONIC", f, cx, Y (121.0f), 0.5f, colours::printDim);
    printText (g, layout, "SEMI-MODULAR SYNTHESIZER", f, cx, Y (142.0f), 0.5f, colours::printDim);
}

void drawPatchField (juce::Graphics& metal, juce::Graphics& g, Layout& layout)
{
    const float left = X (935.0f), right = X (1590.0f);
    const auto titleFont = font (Weight::bold, 34.0f, 0.1f);
    // Patch field frame.
    {
        const juce::Rectangle<float> area (left, Y (-32.0f), right - left, Y (328.0f) - Y (-32.0f));
        drawSectionFrame (g, layout, area, "", 0.0f);
        printText (g, layout, "PATCH", titleFont, left + 30.0f, Y (-12.0f), 0.0f, colours::accent);
        printText (g, layout, "OUTPUT", titleFont, X (1490.0f), Y (-12.0f), 0.5f, colours::accent);
    }
    // ESP frame with its two LEDs.
    {
        const juce::Rectangle<float> area (left, Y (338.0f), right - left, Y (523.0f) - Y (338.0f));
        // The title breaks the frame's top rule between the first two jack names.
        const float tx = X (1029.0f);
        const float tw = textWidth ("ESP", titleFont) - 0.1f * 34.0f;
        g.saveState();
        g.excludeClipRegion (
            juce::Rectangle<float> (tx - tw * 0.5f - 12.0f, area.getY() - 6.0f, tw + 24.0f, 12.0f).toNearestInt());
        drawSectionFrame (g, layout, area, "", 0.0f);
        g.restoreState();
        printText (g, layout, "ESP", titleFont, tx, area.getY(), 0.5f, colours::accent);
        const auto sf = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.12f);
        printText (g, layout, "EXTERNAL SIGNAL", sf, X (1480.0f), Y (454.0f), 0.5f, colours::printDim);
        printText (g, layout, "PROCESSOR", sf, X (1480.0f), Y (470.0f), 0.5f, colours::printDim);
        const auto lf = fontWithCap (Weight::semiBold, smallestPrintCapPx, 0.08f);
        const auto peak = P (1400.7f, 348.9f, 2.0f), trig = P (1534.6f, 348.0f, 2.0f);
        printText (g, layout, "PEAK", lf, peak.x - 26.0f, peak.y, 1.0f, colours::printDim);
        printText (g, layout, "TRIG", lf, trig.x - 26.0f, trig.y, 1.0f, colours::printDim);
    }

    // The diagram: normalled connections and the signal flow through the small blocks.
    const auto jp = [] (const char* id) { return jackPoint (id); };
    const float e = jackNut + 6.0f; // lines start and end just off a jack's nut
    {
        // MG triangle feeds TOTAL when nothing is plugged in: round the left of the two jacks.
        const auto a = jp ("mg_tri_out"), b = jp ("total_in");
        const float x = a.x - 58.0f;
        drawFlow (g, { { a.x - e, a.y }, { x, a.y }, { x, b.y }, { b.x - e, b.y } });
    }
    {
        // Keyboard CV to VCO 1+2 CV, and on to VCO 2 CV.
        const auto kcv = jp ("kbd_cv_out"), v12 = jp ("vco12_cv_in"), v2 = jp ("vco2_cv_in");
        drawFlow (g, { { kcv.x - e, kcv.y }, { v12.x + e, v12.y } });
        drawFlow (g, { { v12.x - e, v12.y }, { v12.x - e - 10.0f, v12.y }, { v2.x + e, v2.y } });
    }
    {
        // Trigger bus: the keyboard (or TRIG IN) drives KBD TRIG OUT and EG1 TRIG.
        const auto tin = jp ("kbd_trig_in"), tout = jp ("kbd_trig_out"), eg = jp ("eg1_trig_in");
        drawFlow (g, { { tin.x + e, tin.y }, { tout.x - e, tout.y } });
        drawFlow (g, { { tin.x - e, tin.y }, { eg.x + e, eg.y } });
        // Under the line: above it the name would meet the ring of VCO 2 CV.
        printText (g, layout, "TRIGGER BUS", tagFont(), (tin.x + eg.x) * 0.5f, tin.y + 19.0f, 0.5f, colours::printDim);
    }
    {
        // Sample and hold.
        const auto in = jp ("sh_in"), out = jp ("sh_out"), clk = jp ("sh_clock_in");
        const juce::Rectangle<float> box (clk.x - 40.0f, in.y - 20.0f, 80.0f, 40.0f);
        drawFlow (g, { { in.x + e, in.y }, { box.getX(), in.y } });
        drawFlow (g, { { box.getRight(), out.y }, { out.x - e, out.y } });
        drawFlow (g, { { clk.x, clk.y + jackNut * cosThetaF + 6.0f }, { clk.x, box.getY() } });
        drawBlock (g, layout, box, "S/H");
    }
    {
        // Modulation VCA.
        const auto in = jp ("vca_in"), out = jp ("vca_out"), ctl = jp ("vca_ctrl_in");
        const juce::Rectangle<float> box ((in.x + out.x) * 0.5f - 44.0f, in.y - 20.0f, 88.0f, 40.0f);
        drawFlow (g, { { in.x + e, in.y }, { box.getX(), in.y } });
        drawFlow (g, { { box.getRight(), out.y }, { out.x - e, out.y } });
        drawFlow (g, { { ctl.x, ctl.y + jackNut * cosThetaF + 6.0f }, { ctl.x, box.getY() } });
        drawBlock (g, layout, box, "MVCA");
    }
    {
        // ESP chain.
        const char* chain[] = { "esp_in", "esp_amp_out", "esp_bpf_out", "esp_fv_out", "esp_env_out", "esp_trig_out" };
        for (int i = 0; i + 1 < 6; ++i)
        {
            const auto a = jp (chain[i]), b = jp (chain[i + 1]);
            drawFlow (g, { { a.x + e, a.y }, { b.x - e, b.y } });
        }
    }
    // Normalled sources under the top-row inputs.
    {
        const auto f = tagFont();
        auto tag = [&] (const char* id, const char* text)
        {
            const auto p = jp (id);
            printText (g, layout, juce::String::fromUTF8 (text), f, p.x, besideRing (p.y, f, 1.0f), 0.5f,
                       colours::printDim);
        };
        tag ("freq_in", "= EG1");
        tag ("hpf_cut_in", "= EG2");
        tag ("lpf_cut_in", "= EG2");
        tag ("ext_sig_in", "\xe2\x86\x92 HPF");
        tag ("gain_in", "+ EG2");
        const auto ctl = jp ("vca_ctrl_in");
        // Beside the jack: the row of names under it leaves no room.
        printText (g, layout, "= EG1", f, ctl.x + labelOffset + 4.0f, ctl.y, 0.0f, colours::printDim);
        const auto esp = jp ("esp_in");
        printText (g, layout, "= AUDIO IN", f, esp.x, besideRing (esp.y, f, -1.0f), 0.5f, colours::printDim);
        // The two noise outputs share one name.
        const auto pink = jp ("pink_out"), white = jp ("white_out");
        const float mid = (pink.x + white.x) * 0.5f, half = textWidth ("NOISE", jackNameFont()) * 0.5f + 14.0f;
        const juce::ScopedValueSetter<float> named (layout.minimumCapPx, namePrintCapPx);
        printText (g, layout, "NOISE", jackNameFont(), mid, pink.y, 0.5f, colours::print);
        drawLine (g, { pink.x + e, pink.y }, { mid - half, pink.y });
        drawLine (g, { mid + half, pink.y }, { white.x - e, white.y });
    }

    for (int j = 0; j < numJacks; ++j)
    {
        const auto c = P (jackInfos[j].x, jackInfos[j].y);
        drawJack (metal, c, jackInfos[j].isOutput);
        layout.keepClear (c, jackArtRadius * 2.0f, juce::String (jackInfos[j].id) + " jack");
        drawJackLabel (g, layout, jackLabels[j], c);
    }
}
} // namespace

juce::Image renderPanel()
{
    juce::Image img (juce::Image::RGB, panelWidth, panelHeight, true);
    juce::Graphics g (img);
    fillPanelBackground (g, 0x5eed1234);
    Layout layout;
    for (const auto& l : ledInfos)
        layout.keepClear (P (l.x, l.y, ledHeight), 20.0f, juce::String (l.id));
    // The print lies on the metal, and the hardware (sockets, jacks, LEDs, screws) with its
    // shadows on both: each on a layer of its own, laid on in that order.
    InkLayer ink;
    juce::Image hardware (juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics metal (hardware);
    drawKnobSections (ink.g, layout);
    drawNamePlate (ink.g, layout);
    drawPatchField (metal, ink.g, layout);
    const PrintStyle style;
    for (int k = 0; k < numKnobs; ++k)
        drawKnob (metal, ink.g, layout, style, k);
    for (const auto& l : ledInfos)
        drawUnlitLed (metal, P (l.x, l.y, ledHeight));
    drawCornerScrews (metal, { 20.0f, 65.0f, 110.0f, 150.0f });
    layout.reportCrowding ("background");
    ink.printOnto (img, 0x5eed1234);
    g.drawImageAt (hardware, 0, 0);
    return img;
}
} // namespace art
