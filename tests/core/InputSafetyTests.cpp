// What reaches the processor from outside while it plays: audio input that is no finite number or
// far too loud, and play heads that report tempos no music has.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProcessorTestSupport.h"

namespace
{
enum class Path
{
    vocoder,
    esp
};

// A held note heard through the vocoder (the input is the modulator), or the input heard alone
// through the external signal processor's band-pass patched into the voice mixer.
struct InputRig
{
    MorvaneProcessor p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate;
    double phase = 0.0;
    static constexpr int blockSize = 256;

    InputRig (double sampleRate, Path path) : rate (sampleRate)
    {
        EXPECT_TRUE (setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));

        if (path == Path::vocoder)
        {
            setPlain (p, "voc_on", 1.0f);
        }
        else
        {
            setPlain (p, "vco1_level", 0.0f);
            setPlain (p, "vco2_level", 0.0f);
            setPlain (p, "esp_lowcut", 0.0f);  // 50 Hz
            setPlain (p, "esp_highcut", 1.0f); // 5 kHz
            p.setCables ({ { findJack ("esp_bpf_out"), findJack ("ext_sig_in"), "red" } });
        }
        p.prepareToPlay (rate, blockSize);
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    }

    // One block whose input is a 330 Hz sine, or the burst value throughout; the RMS of its left
    // output.
    double block (bool burst = false, float burstValue = 0.0f)
    {
        buffer.setSize (2, blockSize, false, false, true);
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = burst ? burstValue : 0.3f * (float) std::sin (phase);
            phase += 2.0 * 3.14159265358979 * 330.0 / rate;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        midi.clear();

        double sum = 0.0;
        for (int i = 0; i < blockSize; ++i)
        {
            const float y = buffer.getSample (0, i);
            if (! std::isfinite (y))
                return std::numeric_limits<double>::quiet_NaN();
            sum += (double) y * y;
        }
        return std::sqrt (sum / blockSize);
    }

    // The mean RMS of the blocks that fill the given time.
    double level (double seconds)
    {
        const int blocks = juce::jmax (1, (int) (seconds * rate / blockSize));
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
            sum += block();
        return sum / blocks;
    }
};

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (AudioInputSafety, SoundComesBackWithinABlockAfterABurstOfPoisonedInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Burst
    {
        const char* name;
        float value;
    };
    const Burst bursts[] = { { "NaN", nan }, { "+inf", inf }, { "-inf", -inf }, { "1e30", 1.0e30f } };

    for (const double rate : { 48000.0, 384000.0 })
    {
        for (const Path path : { Path::vocoder, Path::esp })
        {
            for (const auto& burst : bursts)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + (path == Path::vocoder ? "vocoder, " : "ESP, ")
                              + burst.name);
                InputRig rig (rate, path);
                rig.level (0.3);
                const double before = rig.level (0.1);
                ASSERT_GT (before, 1.0e-3);

                rig.block (true, burst.value);
                rig.block (true, burst.value);

                // The block after the burst is finite and sounds; the one after that is heard at
                // its old level again when the burst was no number.
                const double first = rig.block();
                ASSERT_TRUE (std::isfinite (first));
                EXPECT_GT (first, 0.1 * before);
                if (burst.value != 1.0e30f)
                {
                    EXPECT_NEAR (decibels (rig.block() / before), 0.0, 3.0);
                }

                // A burst of huge samples fades as the vocoder's release lets it, not for seconds.
                rig.level (1.0);
                EXPECT_NEAR (decibels (rig.level (0.1) / before), 0.0, 3.0);
                for (float x : rig.p.monoInput)
                    ASSERT_TRUE (std::isfinite (x));
            }
        }
    }
}

TEST (AudioInputSafety, InputSamplesAreCleanedWhereTheyEnterTheEngine)
{
    MorvaneProcessor p;
    ASSERT_TRUE (setBuses (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    p.prepareToPlay (48000.0, 64);

    const float values[] = { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1.0e30f,
                             -1.0e30f,
                             100.0f,
                             64.0f,
                             -0.5f,
                             0.0f };
    const float expected[] = { 0.0f, 0.0f, 0.0f, 64.0f, -64.0f, 64.0f, 64.0f, -0.5f, 0.0f };
    juce::AudioBuffer<float> buffer (2, 9);
    buffer.clear();
    for (int i = 0; i < 9; ++i)
        buffer.setSample (0, i, values[i]);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p.monoInput[(size_t) i], expected[i]) << i;
    EXPECT_EQ (p.inputLevel.load(), 64.0f);
}

namespace
{
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace

TEST (TransportSafety, OnlyFiniteTemposFrom20To999AreUsed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double reported, used;
    };
    const Case cases[] = {
        { 140.0, 140.0 }, { 20.0, 20.0 }, { 999.0, 999.0 }, { 19.99, 120.0 }, { 999.5, 120.0 },   { 0.0, 120.0 },
        { -90.0, 120.0 }, { nan, 120.0 }, { inf, 120.0 },   { -inf, 120.0 },  { 1.0e300, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reported);
        MorvaneProcessor p;
        setPlain (p, "dly_on", 1.0f);
        setPlain (p, "mg_sync", 1.0f);
        FixedTempoPlayHead head;
        head.bpm = c.reported;
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 512);

        BlockRunner runner (p);
        runner.run (512, midiEvents ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
        for (int b = 0; b < 20; ++b)
            runner.run (512);

        EXPECT_EQ (p.engine.settings.bpm, c.used);
        EXPECT_TRUE (std::isfinite (p.engine.settings.beatPosition));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (runner.buffer.getSample (ch, i)));
        p.setPlayHead (nullptr);
    }
}
