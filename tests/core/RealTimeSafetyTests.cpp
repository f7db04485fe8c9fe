// After prepareToPlay, processBlock allocates nothing: notes, cable changes and parameter changes
// included (no MIDI output, blocks no longer than prepared, no quality change).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "ProcessorTestSupport.h"

namespace
{
std::atomic<bool> countAllocations { false };
std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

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

        const int size = block % 3 == 0 ? 512 : 1 + (int) (random() % 512);
        buffer.setSize (2, size, false, false, true);
        buffer.clear();

        allocationCount.store (0);
        countAllocations.store (true);
        p.processBlock (buffer, midi);
        countAllocations.store (false);
        blockAllocations += allocationCount.load();
    }

    EXPECT_EQ (blockAllocations, 0);
}

TEST (RealTimeSafety, TheCounterSeesAnAllocation)
{
    allocationCount.store (0);
    countAllocations.store (true);
    auto* probe = new std::vector<float> (100);
    countAllocations.store (false);
    delete probe;
    EXPECT_GE (allocationCount.load(), 2);
}
