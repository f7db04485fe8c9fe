// Cost of the rate converters and the effects per host sample at 48 kHz, in segments of 64 host
// samples as the engine runs them, with denormals flushed as in the audio callback. The tail
// cases time a stretch of silence seconds after the input stopped, where the states have decayed
// toward the denormal range: flushed they must cost no more than live signal; the unflushed
// variants show what the flushing saves.
#include <benchmark/benchmark.h>

#include "DenormalMode.h"
#include "Oversampler.h"
#include "PingPongDelay.h"
#include "PlateReverb.h"
#include "Vocoder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int segment = 64;

// Time per host sample (at 48 kHz one core has 20833 ns for each).
void reportPerSample (benchmark::State& state, int samplesPerIteration = segment)
{
    const double samples = (double) state.iterations() * samplesPerIteration;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["per_sample"] = benchmark::Counter (samples,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> noise (int length, float level, uint32_t seed)
{
    std::vector<float> x ((size_t) length);
    for (float& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = (float) (int32_t) seed * 4.656613e-10f * level;
    }
    return x;
}

std::vector<float> tone (int length, float frequency, float level)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = level * std::sin (6.2831853f * frequency * (float) i / rate);
    return x;
}

// A tail measurement: `primed` holds a block some seconds after its input stopped. Every
// iteration starts again from that state (untimed) and times one second of silence through it,
// so the timed stretch always lies in the same part of the decay.
constexpr int tailSegments = 48000 / segment;

template <typename Block, typename Step>
void runTail (benchmark::State& state, const Block& primed, Step step)
{
    Block working = primed;
    for (auto _ : state)
    {
        state.PauseTiming();
        working = primed;
        state.ResumeTiming();
        for (int i = 0; i < tailSegments; ++i)
            step (working);
    }
    reportPerSample (state, tailSegments * segment);
}

// ---------------------------------------------------------------------------------------------

void BM_Decimator (benchmark::State& state)
{
    ScopedDenormalMode flush;
    const int factor = (int) state.range (0);
    Oversampler down;
    down.setFactor (factor);
    const std::vector<float> in = noise (segment * factor, 0.5f, 1u);
    std::vector<float> out (segment);

    for (auto _ : state)
    {
        down.downsample (in.data(), out.data(), segment, 0.88f);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_Decimator)->Arg (4)->Arg (8);

void BM_Interpolator (benchmark::State& state)
{
    ScopedDenormalMode flush;
    const int factor = (int) state.range (0);
    Oversampler up;
    up.setUpsamplingFactor (factor);
    const std::vector<float> in = noise (segment, 0.5f, 2u);
    std::vector<float> out ((size_t) (segment * factor));

    for (auto _ : state)
    {
        up.upsample (in.data(), out.data(), segment);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_Interpolator)->Arg (4)->Arg (8);

// ---------------------------------------------------------------------------------------------

void BM_Vocoder (benchmark::State& state)
{
    ScopedDenormalMode flush;
    Vocoder vocoder;
    vocoder.prepare (rate);
    vocoder.configure ((int) state.range (0), 0.0f, 0.5f);
    const int length = 48000;
    const std::vector<float> carrier = noise (length, 0.3f, 3u);
    const std::vector<float> modulator = tone (length, 440.0f, 0.5f);
    std::vector<float> out (segment);
    int pos = 0;

    for (auto _ : state)
    {
        vocoder.process (carrier.data() + pos, modulator.data() + pos, out.data(), segment, 0.005f, 0.06f, 0.4f);
        benchmark::DoNotOptimize (out.data());
        pos = pos + 2 * segment > length ? 0 : pos + segment;
    }
    reportPerSample (state);
}
BENCHMARK (BM_Vocoder)->Arg (8)->Arg (16)->Arg (20);

// Eight seconds after a second of signal: envelopes and filter states have decayed by hundreds of
// dB, into the denormal range unless it is flushed.
template <bool flushDenormals>
void BM_VocoderTail (benchmark::State& state)
{
    ScopedDenormalMode mode (flushDenormals);
    Vocoder vocoder;
    vocoder.prepare (rate);
    vocoder.configure (20, 0.0f, 0.5f);
    const std::vector<float> carrier = noise (segment, 0.3f, 4u), modulator = tone (segment, 440.0f, 0.5f);
    const std::vector<float> silence (segment, 0.0f);
    std::vector<float> out (segment);
    for (int i = 0; i < 48000 / segment; ++i)
        vocoder.process (carrier.data(), modulator.data(), out.data(), segment, 0.005f, 0.06f, 0.4f);
    for (int i = 0; i < 8 * 48000 / segment; ++i)
        vocoder.process (silence.data(), silence.data(), out.data(), segment, 0.005f, 0.06f, 0.4f);

    runTail (state, vocoder,
             [&] (Vocoder& v)
             {
        v.process (silence.data(), silence.data(), out.data(), segment, 0.005f, 0.06f, 0.4f);
        benchmark::DoNotOptimize (out.data());
    });
}
BENCHMARK_TEMPLATE (BM_VocoderTail, true);
BENCHMARK_TEMPLATE (BM_VocoderTail, false);

// ---------------------------------------------------------------------------------------------

void BM_PingPongDelay (benchmark::State& state)
{
    ScopedDenormalMode flush;
    PingPongDelay delay;
    delay.prepare (rate);
    const std::vector<float> source = noise (segment, 0.5f, 5u);
    std::vector<float> left (segment), right (segment);

    for (auto _ : state)
    {
        left = source;
        right = source;
        delay.process (left.data(), right.data(), segment, 0.375f, 0.35f, 0.6f, 0.25f);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    reportPerSample (state);
}
BENCHMARK (BM_PingPongDelay);

// Ten seconds after a click, with feedback 0.5: the echoes and filter states have decayed.
template <bool flushDenormals>
void BM_PingPongDelayTail (benchmark::State& state)
{
    ScopedDenormalMode mode (flushDenormals);
    PingPongDelay delay;
    delay.prepare (rate);
    std::vector<float> left (segment, 0.0f), right (segment, 0.0f);
    left[0] = 1.0f;
    for (int i = 0; i < 10 * 48000 / segment; ++i)
    {
        delay.process (left.data(), right.data(), segment, 0.375f, 0.5f, 0.6f, 0.25f);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
    }

    runTail (state, delay,
             [&] (PingPongDelay& d)
             {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        d.process (left.data(), right.data(), segment, 0.375f, 0.5f, 0.6f, 0.25f);
        benchmark::DoNotOptimize (left.data());
    });
}
BENCHMARK_TEMPLATE (BM_PingPongDelayTail, true);
BENCHMARK_TEMPLATE (BM_PingPongDelayTail, false);

// ---------------------------------------------------------------------------------------------

void BM_PlateReverb (benchmark::State& state)
{
    ScopedDenormalMode flush;
    PlateReverb reverb;
    reverb.prepare (rate);
    const std::vector<float> source = noise (segment, 0.5f, 6u);
    std::vector<float> left (segment), right (segment);

    for (auto _ : state)
    {
        left = source;
        right = source;
        reverb.process (left.data(), right.data(), segment, 0.6f, 0.4f, 0.25f);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    reportPerSample (state);
}
BENCHMARK (BM_PlateReverb);

// Thirty seconds after an impulse, with the smallest size: the tank has decayed by hundreds of dB.
template <bool flushDenormals>
void BM_PlateReverbTail (benchmark::State& state)
{
    ScopedDenormalMode mode (flushDenormals);
    PlateReverb reverb;
    reverb.prepare (rate);
    std::vector<float> left (segment, 0.0f), right (segment, 0.0f);
    left[0] = right[0] = 1.0f;
    for (int i = 0; i < 30 * 48000 / segment; ++i)
    {
        reverb.process (left.data(), right.data(), segment, 0.0f, 0.4f, 0.25f);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
    }

    runTail (state, reverb,
             [&] (PlateReverb& r)
             {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        r.process (left.data(), right.data(), segment, 0.0f, 0.4f, 0.25f);
        benchmark::DoNotOptimize (left.data());
    });
}
BENCHMARK_TEMPLATE (BM_PlateReverbTail, true);
BENCHMARK_TEMPLATE (BM_PlateReverbTail, false);
} // namespace
