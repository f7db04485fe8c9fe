// The curves from knob and setting values to what they control, as the signal path reads them.
#include <gtest/gtest.h>

#include "ControlCurves.h"

#include <cmath>
#include <limits>

TEST (ControlCurves, CutoffRunsFromFiftyHertzToFifteenKilohertz)
{
    // The exponent is log2 of Hz; the knob is clamped, so values beyond its travel change nothing.
    struct Case
    {
        float knob, exponent;
    };
    const Case cases[] = {
        { 0.0f, 5.6457839f },  { 0.25f, 7.10703373f }, { 0.5f, 8.96578407f }, { 0.75f, 11.2220335f },
        { 1.0f, 13.8757839f }, { -1.0f, 5.6457839f },  { 2.0f, 13.8757839f },
    };
    for (const Case& c : cases)
        EXPECT_EQ (cutoffExponent (c.knob), c.exponent) << c.knob;

    EXPECT_NEAR (std::exp2 (cutoffExponent (0.0f)), 50.1, 0.05);
    EXPECT_NEAR (std::exp2 (cutoffExponent (0.5f)), 500.0, 0.05);
    EXPECT_NEAR (std::exp2 (cutoffExponent (1.0f)), 15030.0, 5.0);

    // The texts' form of the same curve stays within a few units in the last place of it.
    for (float knob = 0.0f; knob <= 1.0f; knob += 1.0f / 128.0f)
        EXPECT_NEAR (cutoffTextExponent (knob), cutoffExponent (knob), 4.0e-6f) << knob;
    EXPECT_EQ (cutoffTextExponent (0.75f), 11.2220345f);
}

TEST (ControlCurves, EspCutsAndGainSpanTheirRanges)
{
    struct Case
    {
        float knob, gain, lowCut, highCut;
    };
    const Case cases[] = {
        { 0.0f, 0.1f, 50.0f, 100.0f },     { 0.5f, 0.1f * std::sqrt (200.0f), 353.553406f, 707.106812f },
        { 1.0f, 20.0f, 2500.0f, 5000.0f }, { -0.5f, 0.1f, 50.0f, 100.0f },
        { 1.5f, 20.0f, 2500.0f, 5000.0f },
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ (espInputGain (c.knob), c.gain) << c.knob;
        EXPECT_EQ (espLowCut (c.knob), c.lowCut) << c.knob;
        EXPECT_EQ (espHighCut (c.knob), c.highCut) << c.knob;
    }
}

TEST (ControlCurves, VocoderTimesRiseWithTheSquareOfTheirSettings)
{
    struct Case
    {
        float setting, attack, release, attackMs, releaseMs;
    };
    const Case cases[] = {
        { 0.0f, 0.00100000005f, 0.00999999978f, 1.0f, 10.0f },
        { 0.2f, 0.00496000005f, 0.0495999977f, 4.96000004f, 49.6000023f },
        { 0.3f, 0.00991000142f, 0.0991000086f, 9.91000080f, 99.1000061f },
        { 1.0f, 0.100000001f, 1.0f, 100.0f, 1000.0f },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (vocoderAttackTime (c.setting), c.attack) << c.setting;
        EXPECT_EQ (vocoderReleaseTime (c.setting), c.release) << c.setting;
        EXPECT_EQ (vocoderAttackTime (c.setting, 1000.0f), c.attackMs) << c.setting;
        EXPECT_EQ (vocoderReleaseTime (c.setting, 1000.0f), c.releaseMs) << c.setting;
    }
}
