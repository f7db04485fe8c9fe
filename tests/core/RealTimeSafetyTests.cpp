// After prepareToPlay, processBlock allocates nothing: notes, SysEx, stray data bytes, cable
// changes and parameter changes included (no MIDI output, blocks no longer than prepared, no
// quality change). Both operator new and the C allocator are counted, on the audio thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "ProcessorTestSupport.h"

namespace
{
// Set on the thread that runs the blocks only, so that JUCE's own threads are not counted.
thread_local bool countAllocations = false;
std::atomic<long> allocationCount { 0 };

void noteAllocation() noexcept
{
    if (countAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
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
extern "C" void* malloc (std::size_t size) noexcept { noteAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t count, std::size_t size) noexcept { noteAllocation(); return __libc_calloc (count, size); }
extern "C" void* realloc (void* p, std::size_t size) noexcept { noteAllocation(); return __libc_realloc (p, size); }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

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
        { { findJack ("eg1_out"), findJack ("lpf_cut_in"), "blue" }, { findJack ("pink_out"), findJack ("ext_sig_in"), "white" } },
        { { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "yellow" }, { findJack ("signal_out"), findJack ("esp_in"), "green" },
          { findJack ("esp_fv_out"), findJack ("vco12_cv_in"), "black" } },
    };

    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& params = p.getParameters();

    // Everything the message thread does between blocks (cable lists, parameter changes) may
    // allocate; only the blocks themselves are counted.
    long blockAllocations = 0;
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
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (block / 10) % 24, (juce::uint8) 100), (int) (random() % 512));
        if (block % 10 == 5)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block / 10) % 24), (int) (random() % 512));
        if (block % 13 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 17);
        if (block % 4 == 1)
        {
            // A SysEx message longer than a MIDI message's inline storage; notes and controllers
            // sent with running status (data bytes after one status byte), as the MIDI input
            // turns them into whole messages; a note-on cut short after its note number.
            juce::uint8 sysex[40] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01 };
            for (int i = 5; i < 39; ++i)
                sysex[i] = (juce::uint8) (random() % 128);
            sysex[39] = 0xf7;
            midi.addEvent (sysex, (int) sizeof (sysex), (int) (random() % 512));

            const juce::uint8 running[] = { 0x91, (juce::uint8) (48 + block % 24), 0x40, (juce::uint8) (50 + block % 24), 0x00,
                                            0xb1, 0x01, 0x7f, 0x40, 0x00 };
            int offset = 0;
            juce::uint8 status = 0;
            while (offset < (int) sizeof (running))
            {
                int used = 0;
                const juce::MidiMessage message (running + offset, (int) sizeof (running) - offset, used, status, 0.0);
                status = message.getRawData()[0];
                midi.addEvent (message, (int) (random() % 512));
                offset += juce::jmax (1, used);
            }

            const juce::uint8 cutShort[] = { 0x90, 61 };
            midi.addEvent (cutShort, 2, (int) (random() % 512));
        }

        const int size = block % 3 == 0 ? 512 : 1 + (int) (random() % 512);
        buffer.setSize (2, size, false, false, true);
        buffer.clear();

        allocationCount.store (0);
        countAllocations = true;
        p.processBlock (buffer, midi);
        countAllocations = false;
        blockAllocations += allocationCount.load();
    }

    EXPECT_EQ (blockAllocations, 0);
}

TEST (RealTimeSafety, TheCounterSeesAnAllocation)
{
    allocationCount.store (0);
    countAllocations = true;
    auto* probe = new std::vector<float> (100);
    countAllocations = false;
    delete probe;
    EXPECT_GE (allocationCount.load(), 2);

    // A SysEx message's copy takes C storage.
    const juce::uint8 sysex[20] = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xf7 };
    allocationCount.store (0);
    countAllocations = true;
    const juce::MidiMessage message (sysex, (int) sizeof (sysex));
    countAllocations = false;
    EXPECT_EQ (message.getRawDataSize(), 20);
    EXPECT_GE (allocationCount.load(), 1);
}
