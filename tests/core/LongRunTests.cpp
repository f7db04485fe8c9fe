// Two minutes of audio through processBlock with random MIDI of every kind, random parameter
// values, random patches and random block sizes: the output stays finite and within full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ProcessorTestSupport.h"

TEST (LongRun, RandomPlayingThroughTheProcessorStaysFiniteAndBounded)
{
    MorvaneProcessor p;
    ASSERT_TRUE (setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    p.prepareToPlay (48000.0, 512);

    std::mt19937 random (20261216);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& params = p.getParameters();
    const int qualityIndex = numKnobs + findSetting ("quality");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    float peak = 0.0f;
    long nonFinite = 0;
    double inputPhase = 0.0;

    while (seconds < 120.0)
    {
        // Parameters: a few random ones every block, all of them now and then. The oversampling
        // factor changes rarely (each change prepares the engine anew).
        const int changes = random() % 40 == 0 ? (int) params.size() : (int) (random() % 4);
        for (int c = 0; c < changes; ++c)
        {
            const int index = changes == (int) params.size() ? c : (int) (random() % (unsigned) params.size());
            if (index == qualityIndex && random() % 50 != 0)
                continue;
            params[index]->setValueNotifyingHost (unit (random));
        }
        if (random() % 60 == 0)
        {
            std::vector<Cable> cables;
            const int count = (int) (random() % 6);
            for (int c = 0; c < count; ++c)
                cables.push_back ({ (int) (random() % numJacks), (int) (random() % numJacks), "red" });
            p.setCables (cables); // invalid ones never reach the routing table
        }

        const int n = 1 + (int) (random() % 512);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            inputPhase += 2.0 * 3.14159265358979 * 220.0 / 48000.0;
            const float x = 0.5f * (float) std::sin (inputPhase) + 0.1f * (unit (random) - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        midi.clear();
        const int events = (int) (random() % 4);
        for (int e = 0; e < events; ++e)
        {
            const juce::uint8 bytes[3] = { (juce::uint8) (0x80 | (random() % 0x80)), (juce::uint8) (random() % 128),
                                           (juce::uint8) (random() % 128) };
            const int size = (bytes[0] & 0xf0) == 0xc0 || (bytes[0] & 0xf0) == 0xd0 ? 2 : 3;
            if (bytes[0] >= 0xf0)
                continue; // system messages need their own framing
            midi.addEvent (bytes, size, (int) (random() % (unsigned) (n + 20)) - 10);
        }

        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (c, i);
                if (! std::isfinite (x))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (x));
            }
        seconds += n / 48000.0;
    }

    EXPECT_EQ (nonFinite, 0);
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.01f); // it did play
    EXPECT_TRUE (std::isfinite (p.cpuLoad.load()));
}
