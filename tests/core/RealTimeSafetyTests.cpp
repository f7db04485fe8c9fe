// After prepareToPlay, processBlock allocates and frees nothing: notes, SysEx, stray data bytes,
// cable and parameter changes, the on-screen keyboard, a change of quality, every MIDI output
// mode and blocks longer than prepared included. Both operator new and the C allocator are
// counted, on the audio thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "ProcessorTestSupport.h"

namespace
{
// Set on the thread that runs the blocks only, so that JUCE's own threads are not counted.
thread_local bool countAllocations = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> releaseCount { 0 };

void noteAllocation() noexcept
{
    if (countAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

void noteRelease (void* p) noexcept
{
    if (countAllocations && p != nullptr)
        releaseCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// JUCE's MIDI messages take their storage from the C allocator, so it is counted as well (glibc
// lets a program replace these and call its own implementation underneath).
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);
extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}
extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}
extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}
extern "C" void free (void* p) noexcept
{
    noteRelease (p);
    __libc_free (p);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
// One block of a host's MIDI input: notes, pitch bend, SysEx longer than a MIDI message's inline
// storage, notes and controllers sent with running status (data bytes after one status byte, as
// the MIDI input turns them into whole messages) and a note-on cut short after its note number.
// Positions lie anywhere below maxBlock, so some fall beyond a shorter block.
void addHostTraffic (juce::MidiBuffer& midi, int block, int maxBlock, std::mt19937& random)
{
    const auto position = [&] { return (int) (random() % (unsigned) maxBlock); };

    if (block % 10 == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (block / 10) % 24, (juce::uint8) 100), position());
    if (block % 10 == 5)
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block / 10) % 24), position());
    if (block % 13 == 0)
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), std::min (17, maxBlock - 1));
    if (block % 4 == 1)
    {
        juce::uint8 sysex[40] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01 };
        for (int i = 5; i < 39; ++i)
            sysex[i] = (juce::uint8) (random() % 128);
        sysex[39] = 0xf7;
        midi.addEvent (sysex, (int) sizeof (sysex), position());

        const juce::uint8 running[] = {
            0x91, (juce::uint8) (48 + block % 24), 0x40, (juce::uint8) (50 + block % 24), 0x00, 0xb1, 0x01, 0x7f, 0x40,
            0x00
        };
        int offset = 0;
        juce::uint8 status = 0;
        while (offset < (int) sizeof (running))
        {
            int used = 0;
            const juce::MidiMessage message (running + offset, (int) sizeof (running) - offset, used, status, 0.0);
            status = message.getRawData()[0];
            midi.addEvent (message, position());
            offset += juce::jmax (1, used);
        }

        const juce::uint8 cutShort[] = { 0x90, 61 };
        midi.addEvent (cutShort, 2, position());
    }
}

// Runs one block with the counters on; the allocations and frees it made are added to the totals.
void countedBlock (MorvaneProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, long& allocations,
                   long& releases)
{
    allocationCount.store (0);
    releaseCount.store (0);
    countAllocations = true;
    p.processBlock (buffer, midi);
    countAllocations = false;
    allocations += allocationCount.load();
    releases += releaseCount.load();
}

// The four settings of "midi_out", by their raw values.
struct MidiOutMode
{
    const char* name;
    float value;
};
constexpr MidiOutMode midiOutModes[] = {
    { "Off", 0.0f }, { "Thru", 1.0f }, { "Patch", 2.0f }, { "Thru + Patch", 3.0f }
};
} // namespace

TEST (RealTimeSafety, ProcessBlockAllocatesNothingAfterPrepare)
{
    MorvaneProcessor p;
    setPlain (p, "midi_out", 0.0f); // no MIDI output
    setPlain (p, "voices", 5.0f);   // twelve voices
    setPlain (p, "dly_on", 1.0f);
    setPlain (p, "rev_on", 1.0f);
    setPlain (p, "voc_on", 1.0f);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const std::vector<std::vector<Cable>> patches = {
        {},
        { { findJack ("mg_tri_out"), findJack ("total_in"), "red" } },
        { { findJack ("eg1_out"), findJack ("lpf_cut_in"), "blue" },
          { findJack ("pink_out"), findJack ("ext_sig_in"), "white" } },
        { { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "yellow" },
          { findJack ("signal_out"), findJack ("esp_in"), "green" },
          { findJack ("esp_fv_out"), findJack ("vco12_cv_in"), "black" } },
    };

    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& params = p.getParameters();

    // Everything the message thread does between blocks (cable lists, parameter changes) may
    // allocate; only the blocks themselves are counted.
    long blockAllocations = 0, blockReleases = 0;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 50 == 0)
            p.setCables (patches[(size_t) (block / 50) % patches.size()]);
        if (block % 7 == 0)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto* param = params[(int) (random() % (unsigned) numKnobs)];
                param->setValueNotifyingHost (unit (random));
            }
        }

        midi.clear();
        addHostTraffic (midi, block, 512, random);

        const int size = block % 3 == 0 ? 512 : 1 + (int) (random() % 512);
        buffer.setSize (2, size, false, false, true);
        buffer.clear();

        countedBlock (p, buffer, midi, blockAllocations, blockReleases);
    }

    EXPECT_EQ (blockAllocations, 0);
    EXPECT_EQ (blockReleases, 0);
}

// Every MIDI output mode, at a low, a usual and a high rate with the longest blocks prepared and
// shorter ones, while the host plays notes and SysEx, the on-screen keyboard plays its own notes
// and "quality" switches between 4x and 8x. The host reuses one buffer of its own and never
// reserves it (as JUCE's audio player does), so an output larger than the host's input, or
// keyboard notes added to it, would grow it.
TEST (RealTimeSafety, EveryMidiOutputModeAllocatesAndFreesNothing)
{
    struct Setup
    {
        double rate;
        int maxBlock;
        int blocks;
    };
    const Setup setups[] = { { 22050.0, 64, 160 }, { 48000.0, 512, 120 }, { 192000.0, 4096, 16 } };

    for (const auto& mode : midiOutModes)
    {
        for (const auto& setup : setups)
        {
            SCOPED_TRACE (juce::String (mode.name) + " at " + juce::String (setup.rate) + " Hz, blocks up to "
                          + juce::String (setup.maxBlock));
            MorvaneProcessor p;
            setPlain (p, "midi_out", mode.value);
            setPlain (p, "voices", 5.0f); // twelve voices
            setPlain (p, "dly_on", 1.0f);
            setPlain (p, "rev_on", 1.0f);
            setPlain (p, "quality", 0.0f);
            p.prepareToPlay (setup.rate, setup.maxBlock);

            juce::AudioBuffer<float> buffer (2, setup.maxBlock);
            juce::MidiBuffer midi;
            std::mt19937 random (99);
            long allocations = 0, releases = 0, outputEvents = 0, keyboardNotesOut = 0;
            int factorChanges = 0;
            const int switchEvery = setup.blocks / 4;

            for (int block = 0; block < setup.blocks; ++block)
            {
                if (block % switchEvery == switchEvery - 1)
                    setPlain (p, "quality", (block / switchEvery) % 2 == 0 ? 1.0f : 0.0f);
                if (block % 3 == 0)
                    p.keyboardState.noteOn (1, 72 + block % 12, 0.8f);
                if (block % 3 == 1)
                    p.keyboardState.allNotesOff (1);

                midi.clear();
                addHostTraffic (midi, block, setup.maxBlock, random);

                const int size = block % 3 == 0 ? setup.maxBlock : 1 + (int) (random() % (unsigned) setup.maxBlock);
                buffer.setSize (2, size, false, false, true);
                buffer.clear();
                const int factorBefore = p.engine.oversampleFactor;
                countedBlock (p, buffer, midi, allocations, releases);
                factorChanges += p.engine.oversampleFactor != factorBefore ? 1 : 0;

                for (const auto event : midi)
                {
                    ++outputEvents;
                    const auto message = event.getMessage();
                    if (message.isNoteOn() && message.getNoteNumber() >= 72)
                        ++keyboardNotesOut;
                }
            }

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (releases, 0);
            EXPECT_EQ (factorChanges, 4);
            // The output really was written: nothing in "Off", the keyboard's notes in the Thru modes.
            if (mode.value == 0.0f)
                EXPECT_EQ (outputEvents, 0);
            else
                EXPECT_GT (outputEvents, 0);
            if (mode.value == 1.0f || mode.value == 3.0f)
            {
                EXPECT_GT (keyboardNotesOut, 0);
            }
        }
    }
}

// A host may hand over a block longer than it announced: such blocks, from twice to eight times
// the prepared size with the input on and the gate following pink noise, and one of 400 times,
// whose Patch notes outgrow the storage reserved for a block's MIDI output, allocate and free
// nothing either; the Patch notes that are sent sound one at a time and each is ended.
TEST (RealTimeSafety, BlocksLongerThanPreparedAllocateAndFreeNothing)
{
    for (const float mode : { 2.0f, 3.0f })
    {
        SCOPED_TRACE (mode == 2.0f ? "Patch" : "Thru + Patch");
        MorvaneProcessor p;
        ASSERT_TRUE (setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        setPlain (p, "midi_out", mode);
        setPlain (p, "quality", 1.0f);
        setPlain (p, "voc_on", 1.0f);
        setPlain (p, "dly_on", 1.0f);
        p.setCables ({ { Jack::pinkOut, Jack::kbdTrigIn, "white" } });
        constexpr int prepared = 64;
        p.prepareToPlay (48000.0, prepared);

        juce::AudioBuffer<float> buffer (2, prepared * 400);
        juce::MidiBuffer midi;
        std::mt19937 random (7);
        long allocations = 0, releases = 0, patchNotes = 0;
        int sounding = -1;
        for (int block = 0; block < 25; ++block)
        {
            const int size = block == 24 ? prepared * 400
                                         : prepared * (2 + block % 7) + (int) (random() % (unsigned) prepared);
            midi.clear();
            addHostTraffic (midi, block, size, random);
            buffer.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i)
                buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
            buffer.copyFrom (1, 0, buffer, 0, 0, size);

            countedBlock (p, buffer, midi, allocations, releases);

            // In "Patch" the output holds the Patch notes alone.
            if (mode == 2.0f)
            {
                for (const auto event : midi)
                {
                    const auto message = event.getMessage();
                    ASSERT_LT (event.samplePosition, size);
                    if (message.isNoteOn())
                    {
                        EXPECT_EQ (sounding, -1) << "a note starts while another sounds";
                        sounding = message.getNoteNumber();
                        ++patchNotes;
                    }
                    else if (message.isNoteOff())
                    {
                        EXPECT_EQ (message.getNoteNumber(), sounding);
                        sounding = -1;
                    }
                }
            }
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (releases, 0);
        if (mode == 2.0f)
        {
            EXPECT_GT (patchNotes, 1500);
        }
    }
}

namespace
{
// Appends an event to a host buffer in position order without JUCE's search for its place, which
// would take long for tens of thousands of events.
void appendHostEvent (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int position)
{
    const int at = midi.data.size();
    midi.data.insertMultiple (at, 0, 6 + numBytes);
    juce::writeUnaligned<juce::int32> (midi.data.begin() + at, position);
    juce::writeUnaligned<juce::uint16> (midi.data.begin() + at + 4, (juce::uint16) numBytes);
    std::memcpy (midi.data.begin() + at + 6, bytes, (size_t) numBytes);
}

// A block of `count` channel messages spread evenly over `size` samples: notes struck and
// released at once, each followed by a controller, on all sixteen channels; the last message
// strikes `lastNote` on channel 1, which stays down.
void addCrowdedTraffic (juce::MidiBuffer& midi, int count, int size, int lastNote)
{
    for (int i = 0; i < count - 1; ++i)
    {
        const auto channel = (juce::uint8) ((i / 3) % 16);
        const auto note = (juce::uint8) ((i / 3) % 128);
        const juce::uint8 messages[3][3] = { { (juce::uint8) (0x90 | channel), note, 100 },
                                             { (juce::uint8) (0x80 | channel), note, 0 },
                                             { (juce::uint8) (0xb0 | channel), 7, (juce::uint8) (i % 128) } };
        appendHostEvent (midi, messages[i % 3], 3, (int) ((long) i * size / count));
    }
    const juce::uint8 last[] = { 0x90, (juce::uint8) lastNote, 100 };
    appendHostEvent (midi, last, 3, size - 1);
}
} // namespace

// MIDI input more crowded than any room the processor reserves: a SysEx dump of 40,000 bytes,
// 12,000 and 30,000 channel messages in one block, in every output mode, with the gate following
// noise at audio rate for the Patch output and a key held on the on-screen keyboard. Nothing is
// allocated or freed, every message is played (the last note struck sounds and alone lights its
// key), and the Thru modes pass on what the input brought as far as the room holds it.
TEST (RealTimeSafety, CrowdedMidiBlocksAllocateAndFreeNothing)
{
    struct Crowd
    {
        const char* what;
        int sysexBytes;
        int messages;
    };
    const Crowd crowds[] = { { "a 40,000-byte SysEx dump", 40000, 1 },
                             { "12,000 messages", 0, 12000 },
                             { "30,000 messages", 0, 30000 },
                             { "a dump and 30,000 messages", 40000, 30000 } };
    constexpr int size = 512;

    for (const auto& mode : midiOutModes)
    {
        MorvaneProcessor p;
        setPlain (p, "midi_out", mode.value);
        setPlain (p, "voices", 5.0f); // twelve voices
        setPlain (p, "quality", 1.0f);
        p.setCables ({ { Jack::whiteOut, Jack::kbdTrigIn, "white" } });
        p.prepareToPlay (48000.0, size);

        juce::AudioBuffer<float> buffer (2, size);
        juce::MidiBuffer midi;
        long allocations = 0, releases = 0;
        int block = 0;
        for (const auto& crowd : crowds)
        {
            SCOPED_TRACE (juce::String (mode.name) + ", " + crowd.what);
            const int lastNote = 100 + block++;
            p.keyboardState.noteOn (1, 30, 0.8f);
            midi.clear();
            if (crowd.sysexBytes > 0)
            {
                std::vector<juce::uint8> dump ((size_t) crowd.sysexBytes, 0x55);
                dump.front() = 0xf0;
                dump.back() = 0xf7;
                appendHostEvent (midi, dump.data(), (int) dump.size(), 0);
            }
            addCrowdedTraffic (midi, crowd.messages, size, lastNote);
            const int inputEvents = midi.getNumEvents();

            countedBlock (p, buffer, midi, allocations, releases);

            ASSERT_GE (p.engine.heldNoteCount, 1);
            EXPECT_LE (p.engine.heldNoteCount, 2); // perhaps the on-screen key too
            EXPECT_EQ (p.engine.heldNotes[p.engine.heldNoteCount - 1], lastNote);
            int keysLit = 0;
            for (int channel = 1; channel <= 16; ++channel)
                for (int note = 0; note < 128; ++note)
                    keysLit += p.keyboardState.isNoteOn (channel, note) && ! (channel == 1 && note == 30) ? 1 : 0;
            EXPECT_EQ (keysLit, 1);
            EXPECT_TRUE (p.keyboardState.isNoteOn (1, lastNote));

            int sysex = 0, otherChannels = 0;
            for (const auto event : midi)
            {
                sysex += event.data[0] == 0xf0 ? 1 : 0;
                otherChannels += event.data[0] != 0xf0 && (event.data[0] & 0x0f) != 0 ? 1 : 0;
            }
            const int outputEvents = midi.getNumEvents();
            if (mode.value == 1.0f || mode.value == 3.0f)
            {
                EXPECT_EQ (sysex, crowd.sysexBytes > 0 ? 1 : 0);
            }
            else
            {
                EXPECT_EQ (sysex + otherChannels, 0);
            }
            if (mode.value == 1.0f && crowd.messages <= 12000)
            {
                EXPECT_EQ (outputEvents, inputEvents + 1) << "the input and the on-screen key";
            }
            if (mode.value == 1.0f && crowd.messages > 12000)
            {
                EXPECT_GT (outputEvents, 12000) << "what the room holds is passed on";
            }

            p.keyboardState.allNotesOff (1);
            midi.clear();
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            countedBlock (p, buffer, midi, allocations, releases);
            EXPECT_EQ (p.engine.heldNoteCount, 0);
        }
        EXPECT_EQ (allocations, 0) << mode.name;
        EXPECT_EQ (releases, 0) << mode.name;
    }
}

TEST (RealTimeSafety, TheCounterSeesAnAllocationAndAFree)
{
    allocationCount.store (0);
    releaseCount.store (0);
    countAllocations = true;
    auto* probe = new std::vector<float> (100);
    delete probe;
    countAllocations = false;
    EXPECT_GE (allocationCount.load(), 2);
    EXPECT_GE (releaseCount.load(), 2);

    // A SysEx message's copy takes C storage.
    const juce::uint8 sysex[20] = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xf7 };
    allocationCount.store (0);
    countAllocations = true;
    const juce::MidiMessage message (sysex, (int) sizeof (sysex));
    countAllocations = false;
    EXPECT_EQ (message.getRawDataSize(), 20);
    EXPECT_GE (allocationCount.load(), 1);
}
