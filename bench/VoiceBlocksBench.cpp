// Cost of the voice building blocks per voice-rate sample (the "per_sample" counter, in seconds
// with an SI prefix: "45n" is 45 ns).
// Twelve voices at 8x 48 kHz leave about 217 ns per voice sample for everything a voice does.

#include "ExternalSignalProcessor.h"
#include "ModulationSources.h"
#include "VoiceFilter.h"
#include "VoiceKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float voiceRate = 192000.0f;
constexpr int blockSize = 512;

void setPerSampleCounter (benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

std::vector<float> sawInput (double frequency, float amplitude)
{
    std::vector<float> x (blockSize * 64);
    double phase = 0.0;
    for (auto& v : x)
    {
        v = (float) (amplitude * (1.0 - 2.0 * phase));
        phase += frequency / voiceRate;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return x;
}

// VCO 1 and VCO 2 with their phase advances; arguments: the two waveform indexes.
void oscillatorPair (benchmark::State& state)
{
    const int wave1 = (int) state.range (0);
    const int wave2 = (int) state.range (1);
    VoicePathLanes<ScalarLanes> osc;
    float out[blockSize];
    float glide = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The voice sets the increments every sample; a slow sweep keeps them changing.
            glide = glide < 0.02f ? glide + 1e-7f : 0.0f;
            osc.vco1.increment = 0.0023f + glide;
            osc.vco2.increment = 0.0031f + glide;
            const auto o = oscillatorStage (osc, wave1, 0.3f, wave2);
            out[i] = o.vco1 * 0.7f + o.vco2 * 0.7f;
        }
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}
BENCHMARK (oscillatorPair)->ArgNames ({ "vco1", "vco2" })->Args ({ 1, 1 })->Args ({ 0, 3 })->Args ({ 2, 2 });

// One low-pass filter on a sawtooth with a moving cutoff; arguments: revision, peak in percent of 2.3.
void voiceFilter (benchmark::State& state)
{
    VoiceFilter filter;
    filter.revision = (int) state.range (0);
    const float peak = 2.3f * (float) state.range (1) / 100.0f;
    const auto input = sawInput (110.0, 0.8f);
    float out[blockSize];
    size_t offset = 0;
    float sweep = 0.0f;
    for (auto _ : state)
    {
        const float* x = input.data() + offset;
        for (int i = 0; i < blockSize; ++i)
        {
            sweep = sweep < 1.0f ? sweep + 2e-6f : 0.0f;
            out[i] = filter.process (x[i], 400.0f + 4000.0f * sweep, peak, voiceRate);
        }
        offset = (offset + blockSize) % (input.size() - blockSize);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}
BENCHMARK (voiceFilter)
    ->ArgNames ({ "rev", "peak%" })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 50 })
    ->Args ({ 1, 100 })
    ->Args ({ 2, 0 })
    ->Args ({ 2, 50 })
    ->Args ({ 2, 100 });

// The voice's high-pass and low-pass in series; argument: revision.
void filterPair (benchmark::State& state)
{
    VoiceFilter hpf, lpf;
    hpf.mode = 1;
    hpf.revision = lpf.revision = (int) state.range (0);
    const auto input = sawInput (110.0, 0.8f);
    float out[blockSize];
    size_t offset = 0;
    float sweep = 0.0f;
    for (auto _ : state)
    {
        const float* x = input.data() + offset;
        for (int i = 0; i < blockSize; ++i)
        {
            sweep = sweep < 1.0f ? sweep + 2e-6f : 0.0f;
            const float y = hpf.process (x[i], 60.0f + 200.0f * sweep, 0.5f, voiceRate);
            out[i] = lpf.process (y, 400.0f + 4000.0f * sweep, 1.2f, voiceRate);
        }
        offset = (offset + blockSize) % (input.size() - blockSize);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}
BENCHMARK (filterPair)->ArgNames ({ "rev" })->Arg (1)->Arg (2);

// The ESP on a 220 Hz sawtooth loud enough for the detector; argument: pitch following on or off.
void externalSignalProcessor (benchmark::State& state)
{
    auto esp = std::make_unique<ExternalSignalProcessor>();
    esp->prepare (voiceRate);
    esp->fvEnabled = state.range (0) != 0;
    const auto input = sawInput (220.0, 0.5f);
    const float gain = espInputGain (0.5f), lowCut = espLowCut (0.0f), highCut = espHighCut (1.0f);
    float out[blockSize];
    size_t offset = 0;
    for (auto _ : state)
    {
        const float* x = input.data() + offset;
        for (int i = 0; i < blockSize; ++i)
        {
            esp->process (x[i], gain, lowCut, highCut, 1.0f, 0.5f, voiceRate);
            out[i] = esp->bpfOut + esp->fvOut + esp->envOut + esp->trigOut + esp->ampOut;
        }
        offset = (offset + blockSize) % (input.size() - blockSize);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}
BENCHMARK (externalSignalProcessor)->ArgNames ({ "pitchFollowing" })->Arg (0)->Arg (1);

// The envelopes, MG, noise and S&H of one voice, with a gate that opens and closes.
void modulationSources (benchmark::State& state)
{
    // The stages the voice's kernel runs for them, on one voice.
    Voice voice;
    Voice* const voices[1] { &voice };
    ModulationKnobs knobs;
    knobs.eg1Attack = 0.3f;
    knobs.eg1Release = 0.4f;
    knobs.eg2Attack = 0.2f;
    knobs.eg2Decay = 0.5f;
    knobs.eg2Sustain = 0.6f;
    knobs.eg2Release = 0.5f;
    knobs.mgFreq = 0.4f;
    voice.voiceRate = voiceRate;
    voice.setup.mod = voice.beginRender (knobs, EngineSettings(), voiceRate);
    const VoiceLaneSetup<ScalarLanes> setup (voice, nullptr);
    VoiceLaneState<ScalarLanes> lanes;
    loadVoiceLanes (lanes, voices, 1);
    const auto& mod = lanes.md;
    float out[blockSize];
    int counter = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const bool g = (++counter & 0xffff) < 0xc000;
            modulationStage (lanes, setup, { g, g }, i);
            sampleAndHoldStage (lanes, mod.mgSquare, mod.white);
            out[i] = mod.eg1Level + mod.eg2Level + mod.mgTriangle + mod.pink + mod.shHeld;
        }
        lanes.eventCount[0] = 0;
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}
BENCHMARK (modulationSources);
} // namespace
