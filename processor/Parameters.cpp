/*
 * Builds the value texts the editor shows for knobs and settings. A rotary switch or choice
 * setting rounds its value to the nearest label. Continuous knobs show a 0 to 10 position, or a
 * signed offset for the tuning knobs, followed by the derived time, frequency or pitch. The curves
 * come from ControlCurves or are written inline here, and formatSeconds and formatHertz choose the
 * unit and decimals.
 */
#include "Parameters.h"

#include "ControlCurves.h"

#include <cmath>

namespace
{
// The text of a single-precision value: fixed notation with the given decimals, or JUCE's default
// number format (six significant digits) for 0 decimals.
juce::String number (float value, int decimals) { return juce::String ((double) value, decimals); }

// Two spaces separate the position from the bracketed time, e.g. "5.0  (1.25 s)".
juce::String withTime (const juce::String& position, float seconds)
{
    return position + "  (" + formatSeconds (seconds) + ")";
}

juce::String withFrequency (const juce::String& position, float hertz)
{
    return position + "  (" + formatHertz (hertz) + ")";
}

// UTF-8 byte sequences, so each use wraps them in CharPointer_UTF8.
const char* const rampDown = "Ramp \xe2\x86\x98 ";
const char* const rampUp = "Ramp \xe2\x86\x97 ";
} // namespace

juce::StringArray knobChoiceLabels (int knobIndex)
{
    switch (knobIndex)
    {
        case Knob::vco1Wave: return { "Triangle", "Sawtooth", "Pulse", "Noise" };
        case Knob::vco1Scale: return { "32'", "16'", "8'", "4'" };
        case Knob::vco2Wave: return { "Sawtooth", "Square", "Narrow Pulse", "Ring" };
        case Knob::vco2Scale: return { "16'", "8'", "4'", "2'" };
        default: return {};
    }
}

juce::StringArray settingChoices (const SettingInfo& row)
{
    if (row.choices == nullptr)
        return {};
    // Splits on "|" and treats no characters as quotes, so "A|B" gives {"A", "B"}.
    return juce::StringArray::fromTokens (juce::String (row.choices), "|", "");
}

juce::String knobDisplayName (int knobIndex)
{
    const auto& label = knobLabels[knobIndex];
    // An empty section string means the knob belongs to no section.
    if (label.section[0] != 0)
        return juce::String (label.section) + " " + label.label;
    return label.label;
}

juce::String formatSeconds (float t)
{
    // The negated test also sends NaN and negative times to "0 ms".
    if (! (t > 0.0f))
        return "0 ms";
    if (t >= 1.0f)
        return number (t, 2) + " s";
    // Below 10 ms one decimal is kept: 0.005 gives "5.0 ms", while 0.25 gives "250 ms".
    return number (1000.0f * t, t < 0.01f ? 1 : 0) + " ms";
}

juce::String formatHertz (float f)
{
    if (f >= 1000.0f)
        return number (0.001f * f, 2) + " kHz";
    // 5 gives "5.00 Hz", 50 gives "50.0 Hz" and 440 gives "440 Hz".
    const int decimals = f < 10.0f ? 2 : (f < 100.0f ? 1 : 0);
    return number (f, decimals) + " Hz";
}

bool knobIsBipolar (int i) { return i == Knob::vco2Pitch || i == Knob::masterTune; }

juce::String knobValueText (int i, float x)
{
    const auto labels = knobChoiceLabels (i);
    if (! labels.isEmpty())
    {
        long position = lroundf (x);
        // The rounded value is clamped to the label range, so 2.6 selects label 3 and -1 selects
        // label 0.
        position = position < 0 ? 0 : (position > labels.size() - 1 ? labels.size() - 1 : position);
        return labels[(int) position];
    }

    const juce::String p = number (10.0f * x, 1);
    // The signed offset from the centre: 0.75 gives "+2.5" and 0.5 gives "+0.0".
    const juce::String s = juce::String (x >= 0.5f ? "+" : "") + number (10.0f * (x - 0.5f), 1);
    const float c = clamp01 (x);

    switch (i)
    {
        // Spans ±12 semitones, so 0.75 reads "+2.5  (6.0 st)".
        case Knob::vco2Pitch: return s + "  (" + number (24.0f * (x - 0.5f), 1) + " st)";
        case Knob::portamento: return withTime (p, portamentoSeconds (x));
        case Knob::masterTune: return s + "  (" + number (200.0f * (x - 0.5f), 0) + " ct)";
        case Knob::hpfCutoff:
        case Knob::lpfCutoff: return withFrequency (p, exp2f (cutoffTextExponent (x)));
        case Knob::mgWave:
            // Values from 0.47 to 0.53 read as a plain triangle with no position.
            if (x < 0.47f)
                return juce::String (juce::CharPointer_UTF8 (rampDown)) + p;
            if (x > 0.53f)
                return juce::String (juce::CharPointer_UTF8 (rampUp)) + p;
            return "Triangle";
        // A square law from 0.1 Hz at 0 up to 25.1 Hz at 1.
        case Knob::mgFreq: return withFrequency (p, (25.0f * c) * c + 0.1f);
        // Values below 0.005 read as zero, and 0.5 reads 1.25 s.
        case Knob::eg1Delay: return withTime (p, x >= 0.005f ? (c * c) * (10.0f * c) : 0.0f);
        case Knob::eg2Hold: return withTime (p, x >= 0.005f ? (c * c) * (20.0f * c) : 0.0f);
        case Knob::eg1Attack:
        // A cubic curve from 0.8 ms at 0 up to 10 s at 1.
        case Knob::eg2Attack: return withTime (p, (c * c) * (9.9992f * c) + 0.0008f);
        case Knob::eg1Release:
        case Knob::eg2Decay:
        case Knob::eg2Release: return withTime (p, (c * c) * (9.998f * c) + 0.002f);
        case Knob::espLowcut: return withFrequency (p, espLowCut (x));
        case Knob::espHighcut: return withFrequency (p, espHighCut (x));
        default: return p;
    }
}

bool settingIsDecibels (const SettingInfo& row) { return row.text == SettingText::decibels; }

juce::String settingValueText (const SettingInfo& row, float v)
{
    if (row.numChoices >= 1)
    {
        long index = lroundf (v);
        // Uses the same clamping as the knob labels, limited by numChoices.
        index = index < 0 ? 0 : (index > row.numChoices - 1 ? row.numChoices - 1 : index);
        return settingChoices (row)[(int) index];
    }

    // The sign is added only for values of zero or more, since negatives already print their
    // minus; 0 dB reads "+0.0 dB".
    const juce::String sign (v >= 0.0f ? "+" : "");
    switch (row.text)
    {
        case SettingText::cents: return number (v, 1) + " ct";
        case SettingText::decibels: return sign + number (v, 1) + " dB";
        // The value is multiplied by 12, so 0.5 reads "+6.0 st".
        case SettingText::semitones: return sign + number (12.0f * v, 1) + " st";
        case SettingText::vocoderAttack: return number (vocoderAttackTime (v, 1000.0f), 1) + " ms";
        case SettingText::vocoderRelease: return number (vocoderReleaseTime (v, 1000.0f), 0) + " ms";
        // A position setting falls through to the 0 to 10 text below.
        case SettingText::position: break;
    }
    return number (10.0f * v, 1);
}
