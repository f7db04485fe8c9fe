// The whole audio callback: processBlock at 48 kHz with 512-sample blocks, twelve voices held
// (voices "12", both oscillators and both filters sounding), at 4x and 8x, plus one voice and the
// idle processor, each at the lane width picked at start-up and at every width forced (1 renders the
// voices one by one, 4, 8 and 16 side by side where the processor has them). Reports the real-time factor (seconds of audio per CPU second) and the time per
// voice-rate sample.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "MorvaneProcessor.h"

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

void setPlain (MorvaneProcessor& p, const char* id, float value)
{
    // Sets a parameter from a value in its own plain range, converted to the 0 to 1 range first.
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A width of 0 keeps the lane width the processor picked at start-up. Any other width is checked
// first, and if the build lacks it the run is reported as skipped with no timed iterations.
void runProcessBlock (benchmark::State& state, int factor, int voiceChoice, int notes, int width = 0)
{
    if (! (width == 0 || laneWidthAvailable (width)))
    {
        state.SkipWithError ("this processor lacks the width");
        for (auto _ : state) {}
        return;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    MorvaneProcessor processor;
    // Every run starts with no cables and all parameters at their defaults, so only the settings
    // below differ between runs.
    processor.setCables ({});
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());

    setPlain (processor, "voices", (float) voiceChoice);
    // Only factor 8 sets quality to 1; the 4x runs use 0.
    setPlain (processor, "quality", factor == 8 ? 1.0f : 0.0f);
    setPlain (processor, "midi_out", 0.0f);
    setPlain (processor, "vco1_wave", 1.0f); // sawtooth
    setPlain (processor, "vco2_wave", 1.0f); // square
    setPlain (processor, "vco2_pitch", 0.51f);
    setPlain (processor, "hpf_cutoff", 0.1f);
    setPlain (processor, "hpf_peak", 0.3f);
    setPlain (processor, "lpf_cutoff", 0.55f);
    setPlain (processor, "lpf_peak", 0.5f);
    setPlain (processor, "eg2_sustain", 0.8f);
    processor.prepareToPlay (hostRate, blockSize);
    // The forced width is written after prepareToPlay, just before the first block is rendered.
    processor.engine.laneWidth = width;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Notes are three semitones apart from 48, so twelve notes span 48 to 81. With notes at 0, the
    // idle runs get no events at all.
    for (int n = 0; n < notes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    // 200 empty blocks are 102,400 samples, about 2.1 s at 48 kHz, so the timed blocks see held
    // voices at sustain rather than in their attacks.
    for (int i = 0; i < 200; ++i) // into the sustain
    {
        midi.clear();
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        // DoNotOptimize and ClobberMemory keep the rendered buffer from counting as unused, so the
        // work stays inside the timed loop.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // At least 1, so the idle runs report the time per sample as if one voice were sounding.
    const int voices = juce::jmax (1, notes);
    // An iteration-invariant rate is multiplied by the iteration count and divided by the measured
    // time. Each block is 512 / 48000 ≈ 10.67 ms of audio, so a block rendered in 1 ms reports
    // about 10.7 times real time.
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / hostRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
    // This counts samples per block at the voice rate across all voices, inverted into time per
    // sample. For example, twelve voices at 4x make 512 * 4 * 12 = 24,576 per block.
    state.counters["per_voice_sample"] = benchmark::Counter ((double) (blockSize * factor * voices),
                                                             benchmark::Counter::kIsIterationInvariantRate
                                                                 | benchmark::Counter::kInvert);
}

void BM_ProcessBlockTwelveVoices4x (benchmark::State& state) { runProcessBlock (state, 4, 5, 12); }
void BM_ProcessBlockTwelveVoices8x (benchmark::State& state) { runProcessBlock (state, 8, 5, 12); }
void BM_ProcessBlockOneVoice4x (benchmark::State& state) { runProcessBlock (state, 4, 0, 1); }
void BM_ProcessBlockOneVoice8x (benchmark::State& state) { runProcessBlock (state, 8, 0, 1); }
void BM_ProcessBlockIdle4x (benchmark::State& state) { runProcessBlock (state, 4, 5, 0); }
void BM_ProcessBlockIdle8x (benchmark::State& state) { runProcessBlock (state, 8, 5, 0); }

// Returns the benchmark's argument, the lane width 1, 4, 8 or 16 registered below; widths the
// build lacks end as skipped runs.
int forced (const benchmark::State& state) { return (int) state.range (0); }
void BM_ProcessBlockTwelveVoices4xAtWidth (benchmark::State& state)
{
    runProcessBlock (state, 4, 5, 12, forced (state));
}
void BM_ProcessBlockTwelveVoices8xAtWidth (benchmark::State& state)
{
    runProcessBlock (state, 8, 5, 12, forced (state));
}
void BM_ProcessBlockOneVoice4xAtWidth (benchmark::State& state) { runProcessBlock (state, 4, 0, 1, forced (state)); }
void BM_ProcessBlockOneVoice8xAtWidth (benchmark::State& state) { runProcessBlock (state, 8, 0, 1, forced (state)); }
} // namespace

BENCHMARK (BM_ProcessBlockTwelveVoices4x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockTwelveVoices8x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockOneVoice4x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockOneVoice8x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockIdle4x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockIdle8x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockTwelveVoices4xAtWidth)
    ->Unit (benchmark::kMicrosecond)
    ->ArgName ("lanes")
    ->Arg (1)
    ->Arg (4)
    ->Arg (8)
    ->Arg (16);
BENCHMARK (BM_ProcessBlockTwelveVoices8xAtWidth)
    ->Unit (benchmark::kMicrosecond)
    ->ArgName ("lanes")
    ->Arg (1)
    ->Arg (4)
    ->Arg (8)
    ->Arg (16);
BENCHMARK (BM_ProcessBlockOneVoice4xAtWidth)
    ->Unit (benchmark::kMicrosecond)
    ->ArgName ("lanes")
    ->Arg (1)
    ->Arg (4)
    ->Arg (8)
    ->Arg (16);
BENCHMARK (BM_ProcessBlockOneVoice8xAtWidth)
    ->Unit (benchmark::kMicrosecond)
    ->ArgName ("lanes")
    ->Arg (1)
    ->Arg (4)
    ->Arg (8)
    ->Arg (16);
