#include "ExternalSignalProcessor.h"
#include "VoiceBlocksTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr float rate = 192000.0f;

// The knobs as the voice converts them; the defaults pass about 50 Hz to 5 kHz.
struct Knobs
{
    float gain = 1.0f;
    float lowCut = 50.0f;
    float highCut = 5000.0f;
    float cvAdjust = 1.0f;
    float threshold = 0.5f;
};

std::unique_ptr<ExternalSignalProcessor> makeEsp (float voiceRate = rate, bool fvEnabled = false)
{
    auto esp = std::make_unique<ExternalSignalProcessor>();
    esp->prepare (voiceRate);
    esp->fvEnabled = fvEnabled;
    return esp;
}

enum class Shape
{
    sine,
    sawtooth
};

// Feeds `seconds` of a tone and returns nothing; the ESP holds the results.
void feedTone (ExternalSignalProcessor& esp, Shape shape, double frequency, double amplitude, double seconds,
               float voiceRate = rate, const Knobs& k = {})
{
    const int n = (int) (seconds * voiceRate);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = shape == Shape::sine ? std::sin (2.0 * vbtest::pi * phase) : 1.0 - 2.0 * phase;
        esp.process ((float) (amplitude * x), k.gain, k.lowCut, k.highCut, k.cvAdjust, k.threshold, voiceRate);
        phase += frequency / voiceRate;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}

// Band-pass gain for a small sine, measured against the amplifier output.
double bandPassGain (double frequency, float lowCut, float highCut)
{
    auto esp = makeEsp();
    Knobs k;
    k.lowCut = lowCut;
    k.highCut = highCut;
    const int n = 96000;
    std::vector<float> amp ((size_t) n), bpf ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float x = 0.01f * (float) std::sin (2.0 * vbtest::pi * frequency * i / rate);
        esp->process (x, k.gain, k.lowCut, k.highCut, k.cvAdjust, k.threshold, rate);
        amp[(size_t) i] = esp->ampOut;
        bpf[(size_t) i] = esp->bpfOut;
    }
    return vbtest::toneAmplitude (bpf, n / 2, n / 2, frequency, rate)
           / vbtest::toneAmplitude (amp, n / 2, n / 2, frequency, rate);
}
} // namespace

TEST (ExternalSignalProcessor, KnobCurves)
{
    EXPECT_FLOAT_EQ (espInputGain (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (espInputGain (0.5f), 0.1f * std::sqrt (200.0f));
    EXPECT_FLOAT_EQ (espInputGain (1.0f), 20.0f);
    EXPECT_FLOAT_EQ (espInputGain (1.5f), 20.0f);
    EXPECT_FLOAT_EQ (espLowCut (0.0f), 50.0f);
    EXPECT_FLOAT_EQ (espLowCut (1.0f), 2500.0f);
    EXPECT_FLOAT_EQ (espLowCut (-1.0f), 50.0f);
    EXPECT_FLOAT_EQ (espHighCut (0.0f), 100.0f);
    EXPECT_FLOAT_EQ (espHighCut (1.0f), 5000.0f);
}

TEST (ExternalSignalProcessor, PrepareSetsOnlyTheRateDependentValues)
{
    struct Case
    {
        float rate;
        int decimation;
    };
    const Case cases[] = { { 192000.0f, 16 }, { 176400.0f, 15 }, { 384000.0f, 32 },
                           { 352800.0f, 29 }, { 48000.0f, 4 },   { 4000.0f, 1 } };
    for (const auto& c : cases)
    {
        auto esp = std::make_unique<ExternalSignalProcessor>();
        esp->hp1State = 0.25f;
        esp->envelopeState = 0.5f;
        esp->ring[7] = 0.125f;
        esp->detectedHz = 330.0f;
        esp->triggerOn = true;
        esp->prepare (c.rate);

        EXPECT_EQ (esp->decimation, c.decimation) << "rate " << c.rate;
        EXPECT_NEAR (esp->attackCoefficient, 1.0 - std::exp (-1000.0 / c.rate), 1e-5);
        EXPECT_NEAR (esp->releaseCoefficient, 1.0 - std::exp (-20.0 / c.rate), 1e-6);
        const double t = std::tan (vbtest::pi * 25.0 / c.rate);
        EXPECT_NEAR (esp->fvCoefficient, t / (1.0 + t), 1e-6);

        EXPECT_EQ (esp->hp1State, 0.25f);
        EXPECT_EQ (esp->envelopeState, 0.5f);
        EXPECT_EQ (esp->ring[7], 0.125f);
        EXPECT_EQ (esp->detectedHz, 330.0f);
        EXPECT_TRUE (esp->triggerOn);
    }
}

TEST (ExternalSignalProcessor, AmplifierClipsSoftlyAndTracksItsPeak)
{
    struct Case
    {
        float x;
        float gain;
        float out;
        float tolerance;
    };
    const Case cases[] = {
        { 0.01f, 1.0f, 0.01f, 1e-6f }, { -0.01f, 10.0f, -0.1f, 1e-4f }, { 1.0f, 1.0f, 2.0f * std::tanh (0.5f), 1e-5f },
        { 10.0f, 1.0f, 2.0f, 0.001f }, { -3.0f, 20.0f, -2.0f, 0.001f }, { 1.0e20f, 1.0f, 2.0f, 0.001f },
    };
    for (const auto& c : cases)
    {
        auto esp = makeEsp();
        esp->process (c.x, c.gain, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
        EXPECT_NEAR (esp->ampOut, c.out, c.tolerance) << "input " << c.x << " gain " << c.gain;
    }

    // The peak follows the amplified input (before the clip) and decays by 0.9999 per sample; a
    // peak of 2 stays above the LED's 1.6 for ln(0.8) / ln(0.9999) = 2231 samples.
    auto esp = makeEsp();
    esp->process (-0.5f, 4.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
    EXPECT_EQ (esp->inputPeak, 2.0f);
    int above = 0;
    while (esp->inputPeak > 1.6f && above < 10000)
    {
        esp->process (0.0f, 4.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
        ++above;
    }
    EXPECT_NEAR (above, 2231, 2);
}

TEST (ExternalSignalProcessor, BandPassIsTwoLowCutAndTwoHighCutPoles)
{
    struct Case
    {
        double frequency;
        float lowCut;
        float highCut;
    };
    const Case cases[] = { { 1000.0, 50.0f, 5000.0f },
                           { 20.0, 50.0f, 5000.0f },
                           { 20000.0, 50.0f, 5000.0f },
                           { 300.0, 200.0f, 400.0f },
                           { 1000.0, 2500.0f, 100.0f } };
    for (const auto& c : cases)
    {
        const double lo = std::tan (vbtest::pi * c.frequency / rate) / std::tan (vbtest::pi * c.lowCut / rate);
        const double hi = std::tan (vbtest::pi * c.frequency / rate) / std::tan (vbtest::pi * c.highCut / rate);
        const double expected = (lo * lo / (1.0 + lo * lo)) / (1.0 + hi * hi);
        EXPECT_NEAR (bandPassGain (c.frequency, c.lowCut, c.highCut), expected, 0.01 * expected)
            << c.frequency << " Hz through " << c.lowCut << " .. " << c.highCut;
    }
    // Low cut above high cut: strongly attenuated, but not silent.
    const double crossed = bandPassGain (1000.0, 2500.0f, 100.0f);
    EXPECT_LT (crossed, 0.1);
    EXPECT_GT (crossed, 0.001);
}

TEST (ExternalSignalProcessor, CutoffsAreLimitedToOneHertzAndPointFourFiveOfTheRate)
{
    struct Case
    {
        float lowCut, highCut, lowReference, highReference;
    };
    const Case cases[] = { { 0.0f, 5000.0f, 1.0f, 5000.0f },
                           { -20.0f, 1.0e6f, 1.0f, 0.45f * rate },
                           { 50.0f, 0.0f, 50.0f, 1.0f },
                           { 1.0e9f, 3000.0f, 0.45f * rate, 3000.0f } };
    for (const auto& c : cases)
    {
        auto a = makeEsp();
        auto b = makeEsp();
        for (int i = 0; i < 5000; ++i)
        {
            const float x = (float) std::sin (i * 0.05) + ((i % 37) < 5 ? 0.5f : 0.0f);
            a->process (x, 1.0f, c.lowCut, c.highCut, 1.0f, 0.5f, rate);
            b->process (x, 1.0f, c.lowReference, c.highReference, 1.0f, 0.5f, rate);
            ASSERT_EQ (a->bpfOut, b->bpfOut) << "cuts " << c.lowCut << ", " << c.highCut << " sample " << i;
        }
    }
}

TEST (ExternalSignalProcessor, EnvelopeFollowsTheAmplifierWithFastAttackAndSlowRelease)
{
    // A constant input: the band-pass blocks it, the envelope does not (it follows the amplifier).
    auto esp = makeEsp();
    const float amp = 2.0f * std::tanh (0.25f); // input 0.5 at gain 1
    const int attackSamples = (int) (0.001f * rate);
    for (int i = 0; i < attackSamples; ++i)
        esp->process (0.5f, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
    EXPECT_NEAR (esp->envelopeState, amp * (1.0 - std::exp (-1.0)), 0.002);
    for (int i = 0; i < 96000; ++i)
        esp->process (0.5f, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
    EXPECT_NEAR (esp->envelopeState, amp, 1e-4);
    EXPECT_NEAR (esp->envOut, 1.4f * amp, 1e-4);
    EXPECT_NEAR (esp->bpfOut, 0.0f, 1e-3);

    // Release: 1/e after 50 ms.
    const int releaseSamples = (int) (0.05f * rate);
    for (int i = 0; i < releaseSamples; ++i)
        esp->process (0.0f, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
    EXPECT_NEAR (esp->envelopeState, amp * std::exp (-1.0), 0.002);

    // The output is 1.4 times the state, limited to 1.
    auto loud = makeEsp();
    for (int i = 0; i < 20000; ++i)
        loud->process (5.0f, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
    EXPECT_EQ (loud->envOut, 1.0f);
}

TEST (ExternalSignalProcessor, TriggerSwitchesWithHysteresis)
{
    // Threshold 0.5: on above 0.03 + 0.85 * 0.5 = 0.455, off again below 0.85 of that (0.38675).
    const float on = 0.455f;
    const float off = 0.38675f;
    struct Level
    {
        float envelope;
        float trigger;
    };
    const Level levels[] = { { 0.3f, 1.0f },  { 0.42f, 1.0f }, { 0.5f, 0.0f },  { 0.42f, 0.0f },
                             { 0.39f, 0.0f }, { 0.3f, 1.0f },  { 0.42f, 1.0f }, { 0.46f, 0.0f } };
    auto esp = makeEsp();
    bool wasOn = false;
    float previousEnv = 0.0f;
    for (const auto& level : levels)
    {
        // A constant input whose settled envelope output is the wanted level.
        const float x = 2.0f * std::atanh (level.envelope / 2.8f);
        for (int i = 0; i < 100000; ++i)
        {
            esp->process (x, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
            const bool isOn = esp->trigOut == 0.0f;
            if (isOn && ! wasOn)
            {
                EXPECT_GT (esp->envOut, on);
                EXPECT_LE (previousEnv, on);
            }
            if (! isOn && wasOn)
            {
                EXPECT_LT (esp->envOut, off);
                EXPECT_GE (previousEnv, off * 0.99999f);
            }
            wasOn = isOn;
            previousEnv = esp->envOut;
        }
        EXPECT_EQ (esp->trigOut, level.trigger) << "envelope held at " << level.envelope;
        EXPECT_EQ (esp->triggerOn, level.trigger == 0.0f);
    }
}

TEST (ExternalSignalProcessor, PitchFollowerTracksSineAndSawtoothAcrossItsRange)
{
    // The detector covers about 40 Hz to 1091 Hz at a decimated rate of 12 kHz (11760 Hz at
    // 176.4 kHz). With "esp_cvadj" at 1 the voltage is the frequency over 163.516 Hz.
    for (float voiceRate : { 192000.0f, 176400.0f })
    {
        for (Shape shape : { Shape::sine, Shape::sawtooth })
        {
            for (double f : { 45.0, 55.0, 82.41, 110.0, 220.0, 440.0, 659.26, 880.0, 1000.0, 1080.0 })
            {
                auto esp = makeEsp (voiceRate, true);
                Knobs k;
                k.gain = espInputGain (0.5f);
                feedTone (*esp, shape, f, 0.5, 0.3, voiceRate, k);
                SCOPED_TRACE ((shape == Shape::sine ? "sine " : "sawtooth ") + std::to_string (f) + " Hz at "
                              + std::to_string (voiceRate));
                EXPECT_NEAR (esp->detectedHz, f, 0.01 * f);
                EXPECT_NEAR (esp->fvOut, esp->detectedHz / 163.516f, 0.002f * esp->detectedHz / 163.516f);
            }
        }
    }

    // "esp_cvadj" at 0 gives a quarter of the voltage.
    auto esp = makeEsp (rate, true);
    Knobs k;
    k.cvAdjust = 0.0f;
    feedTone (*esp, Shape::sine, 440.0, 0.5, 0.3, rate, k);
    EXPECT_NEAR (esp->fvOut, 0.25f * esp->detectedHz / 163.516f, 0.002f);
}

TEST (ExternalSignalProcessor, DetectorRunsOnlyWhenPatchedAndNotSilent)
{
    // Not patched: nothing reaches the ring and nothing is detected.
    {
        auto esp = makeEsp (rate, false);
        feedTone (*esp, Shape::sine, 440.0, 0.5, 0.3);
        EXPECT_EQ (esp->detectedHz, 0.0f);
        EXPECT_EQ (esp->fvOut, 0.0f);
        EXPECT_EQ (esp->ringWrite, 0);
        EXPECT_EQ (esp->hopCount, 0);
        float energy = 0.0f;
        for (float v : esp->ring)
            energy += v * v;
        EXPECT_EQ (energy, 0.0f);
    }
    // Patched but nearly silent (envelope state at or below 0.01): the ring fills, no detection.
    {
        auto esp = makeEsp (rate, true);
        feedTone (*esp, Shape::sine, 440.0, 0.005, 0.3);
        ASSERT_LE (esp->envelopeState, 0.01f);
        EXPECT_NE (esp->ringWrite, 0);
        EXPECT_EQ (esp->detectedHz, 0.0f);
    }
    // Unpatched after a detection: the result stays and the voltage keeps gliding towards it,
    // whatever the input now plays.
    {
        auto esp = makeEsp (rate, true);
        feedTone (*esp, Shape::sine, 440.0, 0.5, 0.3);
        const float detected = esp->detectedHz;
        ASSERT_NEAR (detected, 440.0f, 4.4f);
        esp->fvState = 0.0f; // as if the voltage had not caught up yet
        esp->fvEnabled = false;
        feedTone (*esp, Shape::sine, 220.0, 0.5, 0.3);
        EXPECT_EQ (esp->detectedHz, detected);
        EXPECT_NEAR (esp->fvOut, detected / 163.516f, 0.001f);
    }
}

// After reset an ESP that has followed a loud tone, or been poisoned with a value that is no number,
// answers a quiet tone exactly as one fresh from prepare; the prepared coefficients stay.
TEST (ExternalSignalProcessor, ResetReturnsToRestWithThePreparedRateKept)
{
    // Every output of 0.3 s of a quiet 220 Hz sine with the pitch follower running.
    const auto answer = [] (ExternalSignalProcessor& esp)
    {
        std::vector<float> outputs;
        const int n = (int) (0.3f * rate);
        for (int i = 0; i < n; ++i)
        {
            esp.process (0.2f * (float) std::sin (2.0 * vbtest::pi * 220.0 * i / rate), 1.0f, 50.0f, 5000.0f, 1.0f,
                         0.5f, rate);
            for (float out : { esp.ampOut, esp.bpfOut, esp.envOut, esp.fvOut, esp.trigOut, esp.inputPeak })
                outputs.push_back (out);
        }
        return outputs;
    };

    auto fresh = makeEsp (rate, true);
    EXPECT_TRUE (fresh->hasFiniteState());
    const std::vector<float> reference = answer (*fresh);

    struct Case
    {
        const char* name;
        float x;
        bool finiteAfter;
    };
    const Case cases[] = { { "a loud tone", 3.0f, true }, { "no number", std::nanf (""), false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto played = makeEsp (rate, true);
        feedTone (*played, Shape::sawtooth, 110.0, 3.0, 0.2);
        played->process (c.x, 1.0f, 50.0f, 5000.0f, 1.0f, 0.5f, rate);
        EXPECT_EQ (played->hasFiniteState(), c.finiteAfter);

        auto notReset = std::make_unique<ExternalSignalProcessor> (*played);
        played->reset();
        EXPECT_TRUE (played->hasFiniteState());
        EXPECT_EQ (played->decimation, fresh->decimation);
        EXPECT_EQ (answer (*played), reference);
        EXPECT_NE (answer (*notReset), reference);
    }
}
