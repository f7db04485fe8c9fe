// The sound engine rendering 64-sample segments at 48 kHz: twelve held voices with both
// oscillators and both filters sounding, at 4x and 8x, one voice, and the idle engine.
//
// Counters: "realtime" is seconds of audio rendered per CPU second (the real-time factor; shown
// with a "/s" unit),
// "per_voice_sample" the CPU time per voice-rate sample rendered (a voice sample at 4x or 8x),
// "per_host_sample" the CPU time per 48 kHz output sample.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "DenormalMode.h"
#include "SynthEngine.h"

namespace
{
constexpr double hostRate = 48000.0;
constexpr int segment = 64;

// A full patch: sawtooth and square, both at full level, the high-pass at 120 Hz or so, the
// low-pass half open with some peak and a little envelope and MG modulation, long sustain.
std::unique_ptr<SynthEngine> makeEngine (int factor, int voices, int notes)
{
    auto engine = std::make_unique<SynthEngine>();
    const auto defaults = defaultKnobValues();
    for (int k = 0; k < numKnobs; ++k)
        engine->knobs[k] = defaults[(size_t) k];
    engine->knobs[Knob::vco1Wave] = 1.0f; // sawtooth
    engine->knobs[Knob::vco2Wave] = 1.0f; // square
    engine->knobs[Knob::vco2Pitch] = 0.51f;
    engine->knobs[Knob::hpfCutoff] = 0.1f;
    engine->knobs[Knob::hpfPeak] = 0.3f;
    engine->knobs[Knob::lpfCutoff] = 0.55f;
    engine->knobs[Knob::lpfPeak] = 0.5f;
    engine->knobs[Knob::lpfModEg2] = 0.3f;
    engine->knobs[Knob::lpfModMg] = 0.1f;
    engine->knobs[Knob::eg2Sustain] = 0.8f;
    engine->knobs[Knob::eg2Decay] = 0.4f;

    const int voiceIndex[] = { 1, 2, 4, 6, 8, 12 };
    int choice = 0;
    for (int i = 0; i < 6; ++i)
        if (voiceIndex[i] == voices)
            choice = i;
    engine->settings.voices = voiceCounts[choice];
    engine->prepare (hostRate, factor);

    for (int n = 0; n < notes; ++n)
        engine->noteOn (48 + 3 * n);
    return engine;
}

void renderEngine (benchmark::State& state, int factor, int voices, int notes, int width = 0)
{
    ScopedDenormalMode flush;
    auto engine = makeEngine (factor, voices, notes);
    engine->laneWidth = width;
    std::vector<float> left (segment), right (segment);

    // Past the attack, into the sustain.
    for (int i = 0; i < 1500; ++i)
        engine->render (left.data(), right.data(), nullptr, segment);

    for (auto _ : state)
    {
        engine->render (left.data(), right.data(), nullptr, segment);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    int rendered = 0;
    const int total = engine->polyphonySlots() * engine->unisonCount();
    for (int k = 0; k < total; ++k)
        rendered += (k == 0 || engine->voices[k].sounding()) ? 1 : 0;

    state.counters["realtime"] = benchmark::Counter ((double) segment / hostRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_voice_sample"] = benchmark::Counter ((double) (segment * factor * rendered),
                                                             benchmark::Counter::kIsIterationInvariantRate
                                                                 | benchmark::Counter::kInvert);
    state.counters["per_host_sample"] = benchmark::Counter (
        (double) segment, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The width the engine picks at start-up.
void BM_EngineTwelveVoices4x (benchmark::State& state) { renderEngine (state, 4, 12, 12); }
void BM_EngineTwelveVoices8x (benchmark::State& state) { renderEngine (state, 8, 12, 12); }
void BM_EngineOneVoice4x (benchmark::State& state) { renderEngine (state, 4, 1, 1); }
void BM_EngineOneVoice8x (benchmark::State& state) { renderEngine (state, 8, 1, 1); }
void BM_EngineIdle4x (benchmark::State& state) { renderEngine (state, 4, 12, 0); }
void BM_EngineIdle8x (benchmark::State& state) { renderEngine (state, 8, 12, 0); }

// The same at a forced lane width: 1 renders voice by voice (the single-voice path), 4, 8 and 16
// side by side where the processor has them.
void renderAtWidth (benchmark::State& state, int factor, int voices, int notes)
{
    const int width = (int) state.range (0);
    if (! laneWidthAvailable (width))
    {
        state.SkipWithError ("this processor lacks the width");
        for (auto _ : state) {}
        return;
    }
    renderEngine (state, factor, voices, notes, width);
}
void BM_EngineTwelveVoices4xAtWidth (benchmark::State& state) { renderAtWidth (state, 4, 12, 12); }
void BM_EngineTwelveVoices8xAtWidth (benchmark::State& state) { renderAtWidth (state, 8, 12, 12); }
void BM_EngineOneVoice4xAtWidth (benchmark::State& state) { renderAtWidth (state, 4, 1, 1); }
void BM_EngineOneVoice8xAtWidth (benchmark::State& state) { renderAtWidth (state, 8, 1, 1); }
} // namespace

BENCHMARK (BM_EngineTwelveVoices4x);
BENCHMARK (BM_EngineTwelveVoices8x);
BENCHMARK (BM_EngineOneVoice4x);
BENCHMARK (BM_EngineOneVoice8x);
BENCHMARK (BM_EngineIdle4x);
BENCHMARK (BM_EngineIdle8x);
BENCHMARK (BM_EngineTwelveVoices4xAtWidth)->ArgName ("lanes")->Arg (1)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK (BM_EngineTwelveVoices8xAtWidth)->ArgName ("lanes")->Arg (1)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK (BM_EngineOneVoice4xAtWidth)->ArgName ("lanes")->Arg (1)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK (BM_EngineOneVoice8xAtWidth)->ArgName ("lanes")->Arg (1)->Arg (4)->Arg (8)->Arg (16);
