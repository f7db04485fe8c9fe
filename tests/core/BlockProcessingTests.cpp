// Block processing: segments, knob smoothing, MIDI handling and routing of MIDI to the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ProcessorTestSupport.h"

namespace
{
// The volume knob moves 35 % of the way per segment, so the number of segments of a block shows in
// its smoothed value.
int segmentsSeen (MorvaneProcessor& p, int numSamples, juce::MidiBuffer events)
{
    setPlain (p, "volume", 1.0f);
    p.prepareToPlay (48000.0, 512);
    setPlain (p, "volume", 0.0f);
    BlockRunner runner (p);
    runner.run (numSamples, std::move (events));

    float value = 1.0f;
    for (int segments = 0; segments < 100; ++segments)
    {
        if (std::abs (value - p.knobValues[30]) < 1.0e-7f)
            return segments;
        value += (0.0f - value) * 0.35f;
    }
    return -1;
}

std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi, std::vector<int>* positions = nullptr)
{
    std::vector<juce::MidiMessage> result;
    for (const auto metadata : midi)
    {
        result.push_back (metadata.getMessage());
        if (positions != nullptr)
            positions->push_back (metadata.samplePosition);
    }
    return result;
}
} // namespace

TEST (BlockSegments, SegmentsAreAtMost64SamplesAndBreakAtEvents)
{
    MorvaneProcessor p;
    struct Case
    {
        int samples;
        std::vector<int> eventPositions;
        int segments;
    };
    const Case cases[] = {
        { 100, {}, 2 }, // 0-64, 64-100
        { 64, {}, 1 },
        { 65, {}, 2 },
        { 512, {}, 8 },
        { 128, { 10 }, 3 },     // 0-10, 10-64, 64-128
        { 128, { 10, 10 }, 3 }, // two events at one position open one segment
        { 128, { 0 }, 2 },      // an event at 0 opens no extra segment
        { 128, { 64 }, 2 },
        { 128, { 200 }, 2 },     // beyond the block: handled after it
        { 128, { 1, 2, 3 }, 5 }, // 0-1, 1-2, 2-3, 3-64, 64-128
        { 1, {}, 1 },
    };
    for (const auto& c : cases)
    {
        juce::MidiBuffer events;
        for (int position : c.eventPositions)
            events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), position); // ignored controller
        EXPECT_EQ (segmentsSeen (p, c.samples, events), c.segments) << c.samples << " samples";
    }
}

TEST (BlockSegments, KnobSmoothingMovesContinuousKnobsAndJumpsSwitches)
{
    MorvaneProcessor p;
    setPlain (p, "lpf_cutoff", 1.0f);
    setPlain (p, "vco1_wave", 0.0f);
    p.prepareToPlay (48000.0, 512);
    setPlain (p, "lpf_cutoff", 0.0f);
    setPlain (p, "vco1_wave", 3.0f);
    BlockRunner runner (p);
    runner.run (64);
    EXPECT_FLOAT_EQ (p.knobValues[16], 1.0f + (0.0f - 1.0f) * 0.35f);
    EXPECT_EQ (p.knobValues[0], 3.0f);
    EXPECT_EQ (p.engine.knobs[0], 3.0f);
    EXPECT_FLOAT_EQ (p.engine.knobs[16], p.knobValues[16]);
}

TEST (BlockSegments, SmoothedKnobRecoversFromANonFiniteValue)
{
    MorvaneProcessor p;
    setPlain (p, "lpf_cutoff", 0.75f);
    setPlain (p, "hpf_cutoff", 0.5f);
    p.prepareToPlay (48000.0, 512);
    p.knobValues[16] = std::numeric_limits<float>::quiet_NaN();
    BlockRunner runner (p);
    runner.run (64);
    EXPECT_EQ (p.knobValues[16], 0.75f);

    p.knobParams[12]->store (std::numeric_limits<float>::infinity()); // a raw value that is not finite
    runner.run (64);
    EXPECT_EQ (p.knobValues[12], 0.0f); // the knob's default
    p.knobParams[12]->store (0.0f);
}

TEST (BlockMidi, PitchBendAndControllersSetTheWheelAndSwitch)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    BlockRunner runner (p);

    runner.run (64, midiEvents ({ { juce::MidiMessage::pitchWheel (1, 0), 0 } }));
    EXPECT_EQ (p.wheel.load(), -1.0f);
    EXPECT_EQ (p.engine.pitchBend, -1.0f);

    runner.run (64, midiEvents ({ { juce::MidiMessage::pitchWheel (3, 8192), 5 } }));
    EXPECT_EQ (p.wheel.load(), 0.0f);
    EXPECT_EQ (p.engine.pitchBend, 0.0f);

    runner.run (64, midiEvents ({ { juce::MidiMessage::pitchWheel (1, 16383), 0 } }));
    EXPECT_EQ (p.engine.pitchBend, 8191.0f / 8192.0f);

    runner.run (64, midiEvents ({ { juce::MidiMessage::controllerEvent (2, 1, 127), 0 } }));
    EXPECT_EQ (p.wheel.load(), 1.0f);

    runner.run (64, midiEvents ({ { juce::MidiMessage::controllerEvent (1, 64, 64), 0 } }));
    EXPECT_TRUE (p.momentarySwitch.load());
    runner.run (64, midiEvents ({ { juce::MidiMessage::controllerEvent (1, 64, 63), 0 } }));
    EXPECT_FALSE (p.momentarySwitch.load());

    // The engine sees the wheel and switch of the block start.
    p.wheel.store (0.25f);
    p.momentarySwitch.store (true);
    runner.run (64, midiEvents ({ { juce::MidiMessage::controllerEvent (1, 1, 0), 0 } }));
    EXPECT_EQ (p.engine.settings.wheel, 0.25f);
    EXPECT_TRUE (p.engine.settings.momentarySwitch);
    EXPECT_EQ (p.wheel.load(), 0.0f);
}

TEST (BlockMidi, OutputModesOffAndThru)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    BlockRunner runner (p);
    const auto input = []
    {
        return midiEvents ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3 },
                             { juce::MidiMessage::noteOff (1, 60), 40 },
                             { juce::MidiMessage::controllerEvent (1, 7, 10), 300 },   // beyond the block
                             { juce::MidiMessage::controllerEvent (1, 8, 10), -2 } }); // before it
    };

    setPlain (p, "midi_out", 1.0f); // Thru
    p.midiInActivity.store (false);
    p.midiOutActivity.store (false);
    runner.run (128, input());
    std::vector<int> positions;
    const auto thru = messagesOf (runner.midi, &positions);
    ASSERT_EQ (thru.size(), 2u);
    EXPECT_TRUE (thru[0].isNoteOn());
    EXPECT_EQ (positions[0], 3);
    EXPECT_TRUE (thru[1].isNoteOff());
    EXPECT_EQ (positions[1], 40);
    EXPECT_TRUE (p.midiInActivity.load());
    EXPECT_TRUE (p.midiOutActivity.load());

    setPlain (p, "midi_out", 0.0f); // Off
    p.midiOutActivity.store (false);
    runner.run (128, input());
    EXPECT_TRUE (runner.midi.isEmpty());
    EXPECT_FALSE (p.midiOutActivity.load());
}

TEST (BlockMidi, OnScreenKeyboardNotesCountAsInputAndGoThru)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    BlockRunner runner (p);
    p.keyboardState.noteOn (1, 64, 0.8f);
    p.midiInActivity.store (false);
    runner.run (256);
    EXPECT_TRUE (p.midiInActivity.load());
    const auto thru = messagesOf (runner.midi);
    ASSERT_EQ (thru.size(), 1u);
    EXPECT_TRUE (thru[0].isNoteOn());
    EXPECT_EQ (thru[0].getNoteNumber(), 64);
    EXPECT_EQ (thru[0].getChannel(), 1);
}

TEST (BlockMidi, AHostBufferKeptFromBlockToBlockCarriesEachBlocksOutputAlone)
{
    // A host that clears and refills one buffer for every block, as JUCE's audio player does; the
    // keyboard's notes make some outputs larger than the host's input.
    MorvaneProcessor p;
    setPlain (p, "midi_out", 1.0f); // Thru
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        SCOPED_TRACE (block);
        const bool keyPressed = block % 3 != 1;
        if (keyPressed)
            p.keyboardState.noteOn (1, 80 + block, 0.8f);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block, (juce::uint8) 90), 5);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block), 20 + block);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, block), 400); // beyond the block

        p.processBlock (buffer, midi);

        std::vector<int> positions;
        const auto out = messagesOf (midi, &positions);
        ASSERT_EQ (out.size(), keyPressed ? 3u : 2u);
        size_t next = 0;
        if (keyPressed)
        {
            EXPECT_EQ (out[0].getNoteNumber(), 80 + block);
            EXPECT_EQ (positions[0], 0);
            ++next;
        }
        EXPECT_EQ (out[next].getNoteNumber(), 40 + block);
        EXPECT_EQ (positions[next], 5);
        EXPECT_EQ (out[next + 1].getControllerValue(), block);
        EXPECT_EQ (positions[next + 1], 20 + block);
    }
}

TEST (BlockAudio, MonoInputIsTheMeanOfTheInputChannelsAndSetsTheLevel)
{
    MorvaneProcessor p;
    ASSERT_TRUE (setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 128; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, -0.5f);
    }
    p.inputLevel.store (0.9f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.inputLevel.load(), 0.0f);
    EXPECT_EQ (p.monoInput[0], 0.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            buffer.setSample (c, i, -0.8f);
    p.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (p.inputLevel.load(), -0.8f);
}

TEST (BlockAudio, DisabledInputLeavesTheLevelAlone)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.inputLevel.store (0.0f);
    BlockRunner runner (p);
    runner.run (128);
    EXPECT_EQ (p.inputLevel.load(), 0.0f);
}

namespace
{
// What a run of blocks gives out, with MIDI positions counted from the start of the run.
struct RunOutput
{
    std::vector<float> left, right;
    std::vector<std::pair<int, std::vector<juce::uint8>>> midi;
};

// What a run plays: the factory preset (-1 for the gate following pink noise, the wheel bending
// the pitch and the vocoder on), the size the processor is prepared for, and what the message
// thread changes before a block (given the block's number).
struct RunSetup
{
    int preset = -1;
    int prepared = 512;
    std::function<void (MorvaneProcessor&, int)> beforeBlock = [] (MorvaneProcessor&, int) {};
};

// Blocks of the given sizes, with a sine at the input, "Thru + Patch" output, the volume turned
// down after preparing (so the smoothing runs) and the run's events handed to the blocks they fall
// in (the last block takes those beyond the run).
RunOutput runBlocks (std::initializer_list<int> sizes, const RunSetup& setup, const juce::MidiBuffer& events)
{
    MorvaneProcessor p;
    EXPECT_TRUE (setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    if (setup.preset >= 0)
    {
        p.loadPreset (setup.preset);
    }
    else
    {
        setPlain (p, "voices", 2.0f);
        setPlain (p, "voc_on", 1.0f);
        setPlain (p, "voc_mix", 0.5f);
        p.setCables ({ { Jack::pinkOut, Jack::kbdTrigIn, "red" }, { Jack::wheelOut, Jack::freqIn, "blue" } });
    }
    setPlain (p, "midi_out", 3.0f);
    p.prepareToPlay (48000.0, setup.prepared);
    setPlain (p, "volume", 0.2f);

    RunOutput out;
    int at = 0, block = 0, blocksLeft = (int) sizes.size();
    for (const int size : sizes)
    {
        setup.beforeBlock (p, block++);
        juce::AudioBuffer<float> buffer (2, size);
        for (int i = 0; i < size; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.4f * std::sin (0.031f * (float) (at + i)));

        const bool lastBlock = --blocksLeft == 0;
        juce::MidiBuffer midi;
        for (const auto event : events)
            if (event.samplePosition >= at && (event.samplePosition < at + size || lastBlock))
                midi.addEvent (event.data, event.numBytes, event.samplePosition - at);

        p.processBlock (buffer, midi);

        for (int i = 0; i < size; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
        for (const auto event : midi)
            out.midi.push_back ({ at + event.samplePosition, { event.data, event.data + event.numBytes } });
        at += size;
    }
    return out;
}

// The first sample at which two runs differ, -1 when none does.
int firstDifference (const RunOutput& a, const RunOutput& b)
{
    EXPECT_EQ (a.left.size(), b.left.size());
    for (size_t i = 0; i < std::min (a.left.size(), b.left.size()); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (int) i;
    return -1;
}
} // namespace

TEST (BlockAudio, ABlockLongerThanPreparedSoundsAsForAProcessorPreparedForIt)
{
    const auto events = midiEvents ({
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
        { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 150 },
        { juce::MidiMessage::pitchWheel (1, 12000), 333 },
        { juce::MidiMessage::controllerEvent (1, 1, 20), 420 },
        { juce::MidiMessage::noteOff (1, 60), 610 },
        { juce::MidiMessage::noteOff (1, 67), 735 }, // beyond the block: handled, never passed on
    });
    const auto longer = runBlocks ({ 730 }, { -1, 100 }, events);
    const auto whole = runBlocks ({ 730 }, { -1, 730 }, events);

    ASSERT_EQ (whole.left.size(), 730u);
    EXPECT_EQ (firstDifference (longer, whole), -1);
    EXPECT_GT (*std::max_element (whole.left.begin(), whole.left.end()), 0.01f) << "the run sounds";
    EXPECT_EQ (longer.midi, whole.midi);

    int thru = 0, patch = 0;
    for (const auto& [position, bytes] : whole.midi)
        (position == 0 || position == 150 || position == 333 || position == 420 || position == 610 ? thru : patch)++;
    EXPECT_GE (thru, 5);
    EXPECT_GE (patch, 4) << "the gate wrote Patch notes";
}

// Long blocks give the same bits and the same MIDI output whatever size their processor was
// prepared for: factory sounds (some with the wheel patched into a jack), the wheel moved by MIDI
// early in a block, and between blocks a knob turned, a setting switched, the on-screen wheel and
// switch moved and a cable added. Each is compared with a processor prepared for the whole length.
TEST (BlockAudio, LongBlocksSoundTheSameWhateverSizeWasPrepared)
{
    constexpr int length = 1024;
    const auto events = midiEvents ({
        { juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0 },
        { juce::MidiMessage::controllerEvent (1, 1, 90), 10 },
        { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 700 },
        { juce::MidiMessage::pitchWheel (1, 3000), length + 300 },
        { juce::MidiMessage::controllerEvent (1, 64, 127), length + 520 },
        { juce::MidiMessage::noteOff (1, 57), 2 * length + 100 },
        { juce::MidiMessage::controllerEvent (1, 1, 10), 2 * length + 610 },
    });
    const auto changes = [] (MorvaneProcessor& p, int block)
    {
        if (block == 1)
        {
            setPlain (p, "lpf_cutoff", 0.25f);
            setPlain (p, "dly_on", 1.0f);
            p.wheel.store (-0.5f);
        }
        if (block == 2)
        {
            auto cables = p.cables;
            cables.push_back ({ Jack::mgTriOut, Jack::lpfCutIn, "green" });
            p.setCables (cables);
            p.momentarySwitch.store (false);
        }
    };

    for (const int preset : { -1, 0, 1, 2, 3, 4, 5, 6, 7 })
    {
        const auto whole = runBlocks ({ length, length, length }, { preset, length, changes }, events);
        EXPECT_GT (*std::max_element (whole.left.begin(), whole.left.end()), 0.001f)
            << "preset " << preset << " sounds";
        for (const int prepared : { 64, 100, 1000 })
        {
            SCOPED_TRACE ("preset " + juce::String (preset) + ", prepared for " + juce::String (prepared));
            const auto longer = runBlocks ({ length, length, length }, { preset, prepared, changes }, events);
            EXPECT_EQ (firstDifference (longer, whole), -1);
            EXPECT_EQ (longer.midi, whole.midi);
        }
    }
}

TEST (BlockAudio, AnEmptyBlockKeepsTheLoad)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 64);
    BlockRunner runner (p);
    runner.run (1000);
    p.cpuLoad.store (0.25f);
    runner.run (0);
    EXPECT_EQ (p.cpuLoad.load(), 0.25f);
    runner.run (256);
    EXPECT_TRUE (std::isfinite (p.cpuLoad.load()));
}

TEST (BlockAudio, QualityChangePreparesTheEngineAtTheNextBlock)
{
    MorvaneProcessor p;
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.engine.oversampleFactor, 4);
    setPlain (p, "quality", 1.0f);
    EXPECT_EQ (p.engine.oversampleFactor, 4);
    BlockRunner runner (p);
    runner.run (64);
    EXPECT_EQ (p.engine.oversampleFactor, 8);
    EXPECT_EQ (p.engine.mixLeft.size(), (size_t) (64 * 8 + 8));
    EXPECT_EQ (p.engine.sampleRate, 44100.0f);
}

TEST (BlockAudio, TransportWithoutPlayHeadIs120BeatsPerMinuteAndStopped)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    BlockRunner runner (p);
    runner.run (100);
    EXPECT_EQ (p.engine.settings.bpm, 120.0);
    EXPECT_FALSE (p.engine.settings.isPlaying);
    // The second segment starts 64 samples in: 64 * 2 beats per second / 48000.
    EXPECT_DOUBLE_EQ (p.engine.settings.beatPosition, 64.0 * 120.0 / 60.0 / 48000.0);
}
