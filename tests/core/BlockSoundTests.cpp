// Block processing with the engine sounding: the Patch MIDI output, the output bus layouts and the
// level of what comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ProcessorTestSupport.h"

namespace
{
struct Note
{
    bool on;
    int number;
    int position;
    int channel;
    int velocity;
};

// Collects only the note-on and note-off messages, in buffer order, so the tests can count and
// check the Patch notes while controllers and other messages in the output are ignored.
std::vector<Note> notesOf (const juce::MidiBuffer& midi)
{
    std::vector<Note> notes;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOnOrOff())
            notes.push_back (
                { m.isNoteOn(), m.getNoteNumber(), metadata.samplePosition, m.getChannel(), (int) m.getVelocity() });
    }
    return notes;
}

// A plain patch whose first oscillator sounds exactly at the keyboard's pitch.
void preparePlainPatch (MorvaneProcessor& p, int midiOutMode)
{
    // Removing every cable and setting each parameter back to its default keeps earlier settings
    // from leaking in; prepareToPlay comes last, after the parameters it prepares with are in
    // place.
    p.setCables ({});
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    setPlain (p, "vco1_scale", 2.0f); // 8'
    setPlain (p, "master_tune", 0.5f);
    setPlain (p, "analog", 0.0f);
    setPlain (p, "portamento", 0.0f);
    setPlain (p, "voices", 0.0f); // Mono
    // The tests use 2 for Patch and 3 for Thru plus Patch, and set 0 to switch the output off.
    setPlain (p, "midi_out", (float) midiOutMode);
    p.prepareToPlay (48000.0, 512);
}
} // namespace

// The frequency is rounded to the nearest semitone around 440 Hz = 69: 453 Hz gives 69 +
// 12·log2(453/440) ≈ 69.50, so 70, while 452 Hz gives about 69.47, so 69. Zero, negative and very
// low frequencies clamp to 0; very high ones, infinity and NaN clamp to 127.
TEST (PatchNotes, FrequencyToNote)
{
    struct Case
    {
        float hertz;
        int note;
    };
    // clang-format off
    const Case cases[] = {
        { 440.0f, 69 }, { 261.6256f, 60 }, { 8.0f, 0 }, { 5.0f, 0 }, { 0.0f, 0 }, { -100.0f, 0 },
        { 12543.85f, 127 }, { 20000.0f, 127 }, { 1.0e30f, 127 },
        { std::numeric_limits<float>::infinity(), 127 }, { std::numeric_limits<float>::quiet_NaN(), 127 },
        { 453.0f, 70 }, { 452.0f, 69 },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (patchNoteForFrequency (c.hertz), c.note) << c.hertz << " Hz";
}

TEST (PatchNotes, GateOpeningsAndClosingsBecomeNotesOnChannelOne)
{
    MorvaneProcessor p;
    preparePlainPatch (p, 2); // Patch
    BlockRunner runner (p);

    // The input note arrives on channel 5 at velocity 30, but the Patch note comes out on channel
    // 1 at velocity 100, so neither channel nor velocity is copied from the input; the position
    // may trail the input event by up to ten samples.
    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (5, 69, (juce::uint8) 30), 10 } }));
    auto notes = notesOf (runner.midi);
    ASSERT_EQ (notes.size(), 1u); // the input note is not passed on in Patch mode
    EXPECT_TRUE (notes[0].on);
    EXPECT_EQ (notes[0].number, 69);
    EXPECT_EQ (notes[0].channel, 1);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_GE (notes[0].position, 10);
    EXPECT_LT (notes[0].position, 20);
    // lastMidiOutNote holds the Patch note that is sounding, and -1 once it has been released.
    EXPECT_EQ (p.lastMidiOutNote, 69);

    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOff (5, 69), 100 } }));
    notes = notesOf (runner.midi);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_FALSE (notes[0].on);
    EXPECT_EQ (notes[0].number, 69);
    EXPECT_GE (notes[0].position, 100);
    EXPECT_EQ (p.lastMidiOutNote, -1);
}

TEST (PatchNotes, RetriggeredGateSendsTheOldNoteOffFirst)
{
    MorvaneProcessor p;
    preparePlainPatch (p, 2);
    setPlain (p, "retrigger", 1.0f);
    BlockRunner runner (p);

    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
    // runner.midi holds only the second block's output, so the first note's note-on is not in it;
    // the note-off for 60 must come before the note-on for 72, at the same sample.
    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 50 } }));
    const auto notes = notesOf (runner.midi);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_FALSE (notes[0].on);
    EXPECT_EQ (notes[0].number, 60);
    EXPECT_TRUE (notes[1].on);
    EXPECT_EQ (notes[1].number, 72);
    EXPECT_EQ (notes[0].position, notes[1].position);
}

TEST (PatchNotes, SwitchingOffOrRestartingTheDeviceReleasesTheSoundingNote)
{
    struct Case
    {
        const char* what;
        int mode;
        bool restart;
    };
    // The first case starts in Thru plus Patch and switches the output off through the parameter;
    // the second stays in Patch and calls prepareToPlay again. Either way the held note must end
    // at sample 0 of the very next block.
    for (const auto& c : { Case { "switched to Off", 3, false }, Case { "device restarted", 2, true } })
    {
        SCOPED_TRACE (c.what);
        MorvaneProcessor p;
        preparePlainPatch (p, c.mode);
        BlockRunner runner (p);
        runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0 } }));
        EXPECT_EQ (p.lastMidiOutNote, 69);
        if (c.restart)
            p.prepareToPlay (48000.0, 512); // the device restarts while the note sounds
        else
            setPlain (p, "midi_out", 0.0f);
        runner.run (256);
        const auto notes = notesOf (runner.midi);
        ASSERT_GE (notes.size(), 1u);
        // After a restart the output is still in Patch mode and may send further notes, so only
        // the first one is checked.
        if (! c.restart)
        {
            EXPECT_EQ (notes.size(), 1u);
        }
        EXPECT_FALSE (notes[0].on);
        EXPECT_EQ (notes[0].number, 69);
        EXPECT_EQ (notes[0].position, 0);
        EXPECT_EQ (p.lastMidiOutNote, -1);
    }
}

TEST (PatchNotes, ThruPlusPatchCarriesBoth)
{
    MorvaneProcessor p;
    preparePlainPatch (p, 3);
    BlockRunner runner (p);
    runner.run (256, midiEvents ({ { juce::MidiMessage::noteOn (4, 69, (juce::uint8) 30), 0 } }));
    const auto notes = notesOf (runner.midi);
    ASSERT_EQ (notes.size(), 2u);
    int thru = 0, patch = 0;
    for (const auto& n : notes)
        (n.channel == 4 && n.velocity == 30 ? thru : patch) += n.on && n.number == 69 ? 1 : 0;
    EXPECT_EQ (thru, 1);
    EXPECT_EQ (patch, 1);
}

// A crowded block loses no Patch note: with the gate following amplified white noise at 8x and an
// ignored controller at every sample (so every segment is one sample long), one block of 4096
// samples sends, note for note, what 64 blocks of 64 samples send, and that is several notes a
// sample.
TEST (PatchNotes, ACrowdedBlockSendsEveryNote)
{
    constexpr int length = 4096;
    const auto run = [] (int blockSize)
    {
        MorvaneProcessor p;
        setPlain (p, "midi_out", 2.0f); // Patch
        setPlain (p, "quality", 1.0f);  // 8x
        setPlain (p, "esp_level", 1.0f);
        // White noise goes into the external signal processor, and its amplified output drives the
        // keyboard trigger, so the gate opens and closes on the noise.
        p.setCables ({ { Jack::whiteOut, Jack::espIn, "white" }, { Jack::espAmpOut, Jack::kbdTrigIn, "red" } });
        // The processor is prepared for the largest block, so both the 4096-sample run and the
        // 64-sample run fit.
        p.prepareToPlay (48000.0, length);

        std::vector<std::pair<int, std::vector<juce::uint8>>> notes;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int at = 0; at < length; at += blockSize)
        {
            juce::MidiBuffer midi;
            for (int i = 0; i < blockSize; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (at + i) % 128), i);
            p.processBlock (buffer, midi);
            for (const auto event : midi)
                notes.push_back ({ at + event.samplePosition, { event.data, event.data + event.numBytes } });
        }
        return notes;
    };

    const auto whole = run (length);
    const auto pieces = run (64);
    // More than 3 × 4096 = 12288 events in 4096 samples means the block carried several notes per
    // sample.
    EXPECT_GT (whole.size(), (size_t) (3 * length));
    EXPECT_EQ (whole.size(), pieces.size());
    EXPECT_TRUE (whole == pieces);
}

TEST (BlockOutput, MonoBusGetsHalfTheSumOfLeftAndRight)
{
    MorvaneProcessor stereo, mono;
    // The mono processor has its input disabled and a mono output bus.
    ASSERT_TRUE (setBuses (mono, juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono()));

    for (auto* p : { &stereo, &mono })
    {
        // Spread, unison and reverb are turned on so the stereo left and right channels really
        // differ, which is what makes the half-sum check meaningful.
        setPlain (*p, "spread", 1.0f);
        setPlain (*p, "unison", 1.0f);
        setPlain (*p, "rev_on", 1.0f);
        p->prepareToPlay (48000.0, 512);
    }
    BlockRunner a (stereo), b (mono);
    const auto notes = [] { return midiEvents ({ { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0 } }); };
    a.run (512, notes());
    b.run (512, notes());
    // Eight more blocks let the sound build up; only the last block of each runner is compared.
    for (int block = 0; block < 8; ++block)
    {
        a.run (512);
        b.run (512);
    }
    // The runner's buffer still has two channels even though the bus is mono.
    ASSERT_EQ (b.buffer.getNumChannels(), 2);
    double difference = 0.0, level = 0.0, sides = 0.0;
    for (int i = 0; i < 512; ++i)
    {
        const float left = a.buffer.getSample (0, i), right = a.buffer.getSample (1, i);
        difference = std::max (difference,
                               (double) std::abs (b.buffer.getSample (0, i) - (0.5f * left + 0.5f * right)));
        level = std::max (level, (double) std::abs (left));
        sides = std::max (sides, (double) std::abs (left - right));
        EXPECT_EQ (b.buffer.getSample (1, i), 0.0f); // the channel after the bus is cleared
    }
    EXPECT_GT (level, 0.01);
    EXPECT_GT (sides, 0.001); // the two sides really differ
    EXPECT_LT (difference, 1.0e-6);
}

TEST (BlockOutput, SustainedNoteIsAudibleFiniteAndBounded)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    BlockRunner runner (p);
    runner.run (512, midiEvents ({ { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0 } }));
    double sumSquares = 0.0;
    float peak = 0.0f;
    int count = 0;
    // Forty blocks of 512 samples are 20480 samples, about 0.43 s at 48 kHz, across both channels.
    for (int block = 0; block < 40; ++block)
    {
        runner.run (512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const float x = runner.buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (x));
                sumSquares += (double) x * x;
                peak = std::max (peak, std::abs (x));
                ++count;
            }
    }
    const double rms = std::sqrt (sumSquares / count);
    EXPECT_GT (rms, 0.01);
    EXPECT_LE (peak, 1.0f);
    // egLed above zero shows that the envelope is open while the note is held.
    EXPECT_GT (p.egLed.load(), 0.0f);

    // Controller 123 releases everything: the output dies away.
    runner.run (512, midiEvents ({ { juce::MidiMessage::controllerEvent (1, 123, 0), 0 } }));
    // Two hundred blocks are 102400 samples, about 2.1 s, for the release to fade out.
    for (int block = 0; block < 200; ++block)
        runner.run (512);
    EXPECT_LT (runner.buffer.getMagnitude (0, 512), 1.0e-3f);
}
