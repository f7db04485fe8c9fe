#pragma once
// Helpers shared by the voice and engine tests: a voice or engine set up with the panel's
// defaults, denormals flushed as in the audio callback, and measurements of pitch and level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SignalTestSupport.h"
#include "SynthEngine.h"
#include "SynthTables.h"
#include "Voice.h"

namespace enginetest
{
using ScopedFlushDenormals = ScopedDenormalMode;
using sigtest::FlushedTest;

// The panel's default knob values.
inline std::vector<float> defaultKnobs()
{
    const auto d = defaultKnobValues();
    return std::vector<float> (d.begin(), d.end());
}

// No cable anywhere.
inline std::vector<int8_t> unpatched() { return std::vector<int8_t> ((size_t) numJacks, (int8_t) -1); }

inline void patch (std::vector<int8_t>& routing, int fromOutput, int toInput)
{
    routing[(size_t) toInput] = (int8_t) fromOutput;
}

// A voice alone, with settings that keep it exactly in tune (no analog drift).
struct VoiceRig
{
    Voice voice;
    std::vector<float> knobs = defaultKnobs();
    std::vector<int8_t> routing = unpatched();
    EngineSettings settings;
    float bend = 0.0f;
    float rate;

    explicit VoiceRig (float voiceRate = 192000.0f, uint32_t seed = 1374772973u) : rate (voiceRate)
    {
        settings.analogDrift = 0.0f;
        voice.prepare (voiceRate, seed);
    }

    void noteOn (int note)
    {
        voice.pitchTarget = notePitch (note);
        if (! voice.active)
            voice.pitchGlide = voice.pitchTarget;
        if (voice.gate)
            voice.retrigger = true;
        voice.gate = true;
        voice.active = true;
        voice.note = note;
    }

    void noteOff() { voice.gate = false; }

    // Renders n samples and returns the voice's output (the left mix with a centred pan).
    std::vector<float> render (int n, const float* input = nullptr)
    {
        std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
        voice.render (left.data(), right.data(), input, n, knobs.data(), routing.data(), settings, bend);
        return left;
    }

    // Renders in blocks of `block` samples (as the engine does), concatenated.
    std::vector<float> renderBlocks (int n, int block = 256)
    {
        std::vector<float> out;
        out.reserve ((size_t) n);
        for (int done = 0; done < n; done += block)
        {
            const auto part = render (std::min (block, n - done));
            out.insert (out.end(), part.begin(), part.end());
        }
        return out;
    }
};

// Frequency of a periodic signal from its rising zero crossings (linearly interpolated), over
// x[start ..]. Returns 0 when fewer than two crossings are found.
inline double zeroCrossingFrequency (const std::vector<float>& x, double rate, size_t start = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (start, 1); i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / ((double) x[i] - (double) x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (double) (crossings - 1) * rate / (last - first);
}

inline double rms (const std::vector<float>& x, size_t start = 0, size_t end = 0)
{
    if (end == 0 || end > x.size())
        end = x.size();
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += (double) x[i] * (double) x[i];
    return end > start ? std::sqrt (sum / (double) (end - start)) : 0.0;
}

inline double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

inline bool sameBits (float a, float b)
{
    uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y;
}

// An engine prepared at 48 kHz with the panel's default knobs.
inline void setDefaults (SynthEngine& engine)
{
    const auto d = defaultKnobValues();
    for (int k = 0; k < numKnobs; ++k)
        engine.knobs[k] = d[(size_t) k];
}

// Renders n host samples in segments of at most 64 and returns both channels interleaved as
// left then right halves.
struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo renderEngine (SynthEngine& engine, int n, const float* input = nullptr, int segment = 64)
{
    Stereo out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int start = 0; start < n; start += segment)
    {
        const int len = std::min (segment, n - start);
        engine.render (out.left.data() + start, out.right.data() + start, input != nullptr ? input + start : nullptr,
                       len);
    }
    return out;
}
} // namespace enginetest
