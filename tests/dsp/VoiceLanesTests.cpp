// Voices rendered side by side in SIMD lanes against the same voices rendered one by one: random
// patches over every jack (feedback included), random knobs and settings, gates, retriggers,
// envelope delays and holds, the pitch follower. Output and state must agree bit for bit.

#include "EngineTestSupport.h"

#include <memory>
#include <sstream>
#include <string>

using namespace enginetest;

namespace
{
// The first word in which two lane states (see Lanes.h) differ, or -1.
template <class State>
int firstDifferentWord (const State& a, const State& b)
{
    // Both states are read as arrays of 32-bit words, so two floats count as different whenever
    // their bit patterns differ, even where == would call them equal (0.0 and -0.0) or unequal
    // (two identical NaNs). The index returned counts words from the start of the lane state's
    // layout.
    const auto* x = reinterpret_cast<const uint32_t*> (&a);
    const auto* y = reinterpret_cast<const uint32_t*> (&b);
    // The word count is sizeof(State) / 4 rounded down, so any trailing bytes short of a whole
    // word are not compared.
    for (size_t w = 0; w < sizeof (State) / 4; ++w)
        if (x[w] != y[w])
            return (int) w;
    return -1;
}

// Returns an empty string when the two voices agree, otherwise a description of one difference.
// The order of the checks below decides which difference is reported: lane states first, then
// events, LEDs, envelope timers, the ESP ring and the flags.
std::string firstDifference (const Voice& a, const Voice& b)
{
    std::ostringstream why;
    // Only the first difference is kept. Once the stream holds any text, tellp() is no longer 0
    // and every later compare or checkInt writes nothing.
    const auto compare = [&why] (const char* part, int word)
    {
        if (why.tellp() == 0 && word >= 0)
            why << part << " word " << word;
    };
    // The whole voice is passed as its VoicePathLanes and ModulationLanes states (the template
    // argument picks the layout compared). The filter and ESP lane states are then compared
    // through their members.
    compare ("voice path", firstDifferentWord<VoicePathLanes<ScalarLanes>> (a, b));
    compare ("modulation", firstDifferentWord<ModulationLanes<ScalarLanes>> (a, b));
    compare ("hpf", firstDifferentWord<FilterLanes<ScalarLanes>> (a.hpf, b.hpf));
    compare ("lpf", firstDifferentWord<FilterLanes<ScalarLanes>> (a.lpf, b.lpf));
    compare ("esp", firstDifferentWord<EspLanes<ScalarLanes>> (a.esp, b.esp));

    // Every non-lane field goes through this integer check. Floats are first reduced to a sameBits
    // result and compared with 1. Doubles and the ring buffer are compared with memcmp against 0.
    // In both cases a difference means different bits, not different values.
    auto checkInt = [&why] (const char* name, long long x, long long y)
    {
        if (why.tellp() == 0 && x != y)
            why << name << ": " << x << " vs " << y;
    };
    checkInt ("eventCount", a.eventCount, b.eventCount);
    // Events are compared only up to the shorter of the two counts. A mismatch in the counts has
    // already been recorded by the eventCount check just above, and that check wins.
    for (int e = 0; e < a.eventCount && e < b.eventCount; ++e)
    {
        checkInt ("event offset", a.events[e].sampleOffset, b.events[e].sampleOffset);
        checkInt ("event isOn", a.events[e].isOn, b.events[e].isOn);
        checkInt ("event frequency", sameBits (a.events[e].frequency, b.events[e].frequency), 1);
    }
    checkInt ("ledMg", a.ledMg, b.ledMg);
    checkInt ("ledEspPeak", a.ledEspPeak, b.ledEspPeak);
    checkInt ("ledEspTrig", a.ledEspTrig, b.ledEspTrig);
    checkInt ("ledEg", sameBits (a.ledEg, b.ledEg), 1);
    // memcmp on the remaining delay and hold times treats a NaN with the same bits as equal and
    // 0.0 against -0.0 as different, unlike a floating-point ==.
    checkInt ("eg1DelayLeft", std::memcmp (&a.eg1DelayLeft, &b.eg1DelayLeft, sizeof (double)), 0);
    checkInt ("eg2HoldLeft", std::memcmp (&a.eg2HoldLeft, &b.eg2HoldLeft, sizeof (double)), 0);
    checkInt ("esp.ringWrite", a.esp.ringWrite, b.esp.ringWrite);
    checkInt ("esp.hopCount", a.esp.hopCount, b.esp.hopCount);
    checkInt ("esp.ring", std::memcmp (a.esp.ring, b.esp.ring, sizeof (a.esp.ring)), 0);
    checkInt ("retrigger", a.retrigger, b.retrigger);
    checkInt ("active", a.active, b.active);
    checkInt ("fadingOut", a.fadingOut, b.fadingOut);
    checkInt ("renderedGate", a.renderedGate, b.renderedGate);
    return why.str();
}

// Every random choice in the scenario comes from this single XorShift32, so one seed replays
// exactly the same patches, knobs, notes and block lengths.
struct Fuzz
{
    XorShift32 rng;
    explicit Fuzz (uint32_t seed) : rng (seed) {}
    // Keeps the top 24 bits of the generator output and scales them by 2^-24. This gives a float
    // in [0, 1) in which every value is exactly representable.
    float unit() { return (float) (rng.next() >> 8) * 5.9604645e-08f; }
    float range (float lo, float hi) { return lo + (hi - lo) * unit(); }
    // n must be positive; a zero would divide by zero in the modulo.
    int below (int n) { return (int) (rng.next() % (uint32_t) n); }
    // below(100) is uniform over 0..99, so chance(p) holds for p of the 100 values: chance(0)
    // never holds and chance(100) always does.
    bool chance (int percent) { return below (100) < percent; }
};

void randomKnobs (Fuzz& f, std::vector<float>& knobs)
{
    // Stepped knobs (steps > 0) get a whole step 0..3 in 85% of draws, and otherwise any value in
    // -0.5..4.5, between steps or past both ends. Continuous knobs get 0..1 in 90% of draws, and
    // otherwise -0.4..1.4.
    for (int k = 0; k < numKnobs; ++k)
    {
        if (knobInfos[k].steps > 0)
            knobs[(size_t) k] = f.chance (85) ? (float) f.below (4) : f.range (-0.5f, 4.5f);
        else
            knobs[(size_t) k] = f.chance (90) ? f.unit() : f.range (-0.4f, 1.4f);
    }
    // Keep the envelopes mostly quick so that stages change within a block, sometimes with a
    // delay or a hold.
    for (int k : { Knob::eg1Attack, Knob::eg1Release, Knob::eg2Attack, Knob::eg2Decay, Knob::eg2Release })
        knobs[(size_t) k] *= 0.3f;
    // Delay and hold are assigned outright after the scaling loop, so each is exactly zero in 70%
    // of calls. Otherwise each gets a short value.
    knobs[Knob::eg1Delay] = f.chance (30) ? f.range (0.0f, 0.15f) : 0.0f;
    knobs[Knob::eg2Hold] = f.chance (30) ? f.range (0.0f, 0.12f) : 0.0f;
}

// Starts from no cables and draws up to 11 random pairs. A pair becomes a cable only when it runs
// from an output to an input. A later cable into the same input replaces an earlier one. Nothing
// forbids an output reaching an input that leads back to it, so feedback patches arise.
void randomRouting (Fuzz& f, std::vector<int8_t>& routing)
{
    routing = unpatched();
    const int cables = f.below (12);
    for (int c = 0; c < cables; ++c)
    {
        const int out = f.below (numJacks), in = f.below (numJacks);
        if (jackInfos[out].isOutput && ! jackInfos[in].isOutput)
            routing[(size_t) in] = (int8_t) out;
    }
    // In a quarter of calls the oscillators' pitch CV comes from the ESP's frequency output. This
    // overwrites any random cable into that input.
    if (f.chance (25))
        routing[Jack::vco12CvIn] = (int8_t) Jack::espFvOut; // the pitch follower runs

    // Make some output audible, so that a difference anywhere reaches the mix at once.
    static const int audible[] = { Jack::extSigIn, Jack::lpfCutIn, Jack::gainIn, Jack::totalIn };
    // Draws until an output jack comes up. This ends only because the jack table holds at least
    // one output.
    int source;
    do
        source = f.below (numJacks);
    while (! jackInfos[source].isOutput);
    // In 70% of calls one of the four listed inputs takes the chosen output, overwriting any cable
    // already into it.
    if (f.chance (70))
        routing[(size_t) audible[f.below (4)]] = (int8_t) source;
}

// Each round builds two identical sets of voices and feeds both the same 14 blocks of random
// knobs, routing, settings, bends and note actions. The lane set renders in one renderLanes call
// at the given width; each reference voice renders alone. After every block the mixed buffers and
// each voice's full state must match, and the first failed ASSERT ends the scenario.
void runScenario (uint32_t seed, int width, int rounds)
{
    Fuzz f (seed);
    for (int round = 0; round < rounds; ++round)
    {
        // Up to a few more voices than the width, so that some renders take more than one pass
        // (at eight lanes up to the engine's twelve, whose last four go in narrower lanes).
        const int lanes = 1 + round % (width < 16 ? width + 4 : 16);
        const float rate = f.chance (50) ? 192000.0f : 384000.0f;

        std::vector<std::unique_ptr<Voice>> laneVoices, refVoices;
        std::vector<Voice*> lanePtrs;
        for (int l = 0; l < lanes; ++l)
        {
            laneVoices.push_back (std::make_unique<Voice>());
            // The seed differs per lane and per round. For lane 2 in round 5 it is 1000 + 2 * 7919
            // + 5 = 16843.
            laneVoices.back()->prepare (rate, 1000u + (uint32_t) (l * 7919 + round));
            laneVoices.back()->detune = f.chance (50) ? f.range (-0.02f, 0.02f) : 0.0f;
            laneVoices.back()->panLeft = f.range (0.0f, 1.4f);
            laneVoices.back()->panRight = f.range (0.0f, 1.4f);
            // The reference voice is copied after prepare and after the random detune and pan are
            // set, so each pair starts from identical state.
            refVoices.push_back (std::make_unique<Voice> (*laneVoices.back()));
            lanePtrs.push_back (laneVoices.back().get());
        }

        std::vector<float> knobs = defaultKnobs();
        std::vector<int8_t> routing = unpatched();
        // settings lives outside the block loop, so blocks that skip the 40% change below keep the
        // previous block's settings.
        EngineSettings settings;
        randomKnobs (f, knobs);
        randomRouting (f, routing);

        for (int block = 0; block < 14; ++block)
        {
            if (f.chance (30))
                randomKnobs (f, knobs);
            if (f.chance (20))
                randomRouting (f, routing);
            if (f.chance (40))
            {
                settings.filterRevision = f.chance (50) ? 1 : 2;
                settings.analogDrift = f.unit();
                settings.wheel = f.range (-1.0f, 1.0f);
                settings.momentarySwitch = f.chance (30);
                settings.mgSync = f.chance (30);
                settings.isPlaying = f.chance (50);
                settings.beatPosition = f.range (0.0f, 64.0f);
                settings.bpm = f.range (60.0f, 180.0f);
            }
            // No bend in 70% of blocks; otherwise up to an octave either way.
            const float bend = f.chance (70) ? 0.0f : f.range (-12.0f, 12.0f);

            // The engine's note handling, the same for both sets.
            for (int l = 0; l < lanes; ++l)
            {
                // The action and the note are drawn once per lane, outside the loop over the pair,
                // so both voices of a lane receive the same event. Actions 0 and 1 are a note-on,
                // 2 a note-off, and 3 to 5 leave the voice alone.
                const int action = f.below (6);
                const int note = f.below (128);
                for (auto* v : { laneVoices[(size_t) l].get(), refVoices[(size_t) l].get() })
                {
                    if (action <= 1)
                    {
                        // On a note-on, a voice that is not active jumps straight to the new
                        // pitch, while an active one keeps its glide position. A note-on while the
                        // gate is already up also sets retrigger.
                        v->pitchTarget = notePitch (note);
                        if (! v->active)
                            v->pitchGlide = v->pitchTarget;
                        if (v->gate)
                            v->retrigger = true;
                        v->gate = true;
                        v->active = true;
                    }
                    else if (action == 2)
                    {
                        v->gate = false;
                    }
                }
            }

            // 512 appears twice, so it is drawn twice as often. Lengths 0 and 1 exercise empty and
            // single-sample renders.
            const int lengths[] = { 0, 1, 3, 64, 256, 512, 512 };
            const int n = lengths[f.below (7)];
            std::vector<float> input ((size_t) n);
            const bool withInput = f.chance (60);
            // The sine's time index is block * 512 + i whatever the block's real length, so with
            // shorter blocks its phase jumps from one block to the next. Both sets receive the
            // same samples.
            const float freq = f.range (80.0f, 900.0f), amp = f.range (0.0f, 1.5f);
            for (int i = 0; i < n; ++i)
                input[(size_t) i] = f.chance (95)
                                        ? amp * std::sin (6.2831853f * freq * (float) (block * 512 + i) / rate)
                                        : f.range (-2.0f, 2.0f);

            // Both buffer pairs start at the same non-zero values (0.25, -0.5) and run one sample
            // past n. Index n is compared too, so any difference in what the two paths add to the
            // buffers, or write beyond the block, fails the test.
            std::vector<float> la ((size_t) n + 1, 0.25f), ra ((size_t) n + 1, -0.5f), lb = la, rb = ra;
            Voice::renderLanes (lanePtrs.data(), lanes, la.data(), ra.data(), withInput ? input.data() : nullptr, n,
                                knobs.data(), routing.data(), settings, bend, width);
            // All reference voices render into the same pair of buffers, so the lane render's mix
            // is compared against their accumulated sum.
            for (int l = 0; l < lanes; ++l)
                refVoices[(size_t) l]->render (lb.data(), rb.data(), withInput ? input.data() : nullptr, n,
                                               knobs.data(), routing.data(), settings, bend);

            // The comparison runs up to and including index n, the guard sample past the block.
            for (int i = 0; i <= n; ++i)
            {
                ASSERT_TRUE (sameBits (la[(size_t) i], lb[(size_t) i]))
                    << "seed " << seed << " round " << round << " block " << block << " lanes " << lanes << " sample "
                    << i << ": " << la[(size_t) i] << " vs " << lb[(size_t) i];
                ASSERT_TRUE (sameBits (ra[(size_t) i], rb[(size_t) i])) << "round " << round << " block " << block;
            }
            for (int l = 0; l < lanes; ++l)
            {
                // After the output, every voice's complete state must match, so a difference that
                // has not reached the mix yet is still caught.
                const std::string why = firstDifference (*laneVoices[(size_t) l], *refVoices[(size_t) l]);
                ASSERT_TRUE (why.empty()) << "seed " << seed << " round " << round << " block " << block << " lane "
                                          << l << " of " << lanes << ": " << why;
            }
        }
    }
}
} // namespace

// Parameterised by lane width. SetUp skips a width the running processor cannot vector.
class VoiceLanes : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (! laneWidthAvailable (GetParam()))
            GTEST_SKIP() << "this processor has no " << GetParam() << "-lane vectors";
    }
};

TEST_P (VoiceLanes, MatchTheSingleVoiceBitForBit)
{
    // The first case runs 240 rounds with denormals flushed. The second runs 40 rounds without
    // flushing, so the two paths must also agree where denormal results appear.
    ScopedFlushDenormals flush;
    runScenario (4242u, GetParam(), 240);
}

TEST_P (VoiceLanes, MatchTheSingleVoiceWithDenormalsToo) { runScenario (99u, GetParam(), 40); }

// Cases are named 4Lanes, 8Lanes and 16Lanes.
INSTANTIATE_TEST_SUITE_P (Widths, VoiceLanes, ::testing::Values (4, 8, 16),
                          [] (const ::testing::TestParamInfo<int>& lanes)
                          { return std::to_string (lanes.param) + "Lanes"; });

// Widths 1 and 4 are always available, while 2 and 32 never are. The widest width is 4, 8 or 16
// and is itself available, and 8 is available exactly when the widest is at least 8.
TEST (VoiceLaneWidths, TheSingleVoiceAndFourLanesAreAlwaysThere)
{
    EXPECT_TRUE (laneWidthAvailable (1));
    EXPECT_TRUE (laneWidthAvailable (4));
    EXPECT_FALSE (laneWidthAvailable (2));
    EXPECT_FALSE (laneWidthAvailable (32));
    const int widest = widestLaneWidth();
    EXPECT_TRUE (widest == 4 || widest == 8 || widest == 16) << widest;
    EXPECT_TRUE (laneWidthAvailable (widest));
    EXPECT_EQ (laneWidthAvailable (8), widest >= 8);
}

// Nothing patched from the ESP and nothing into it: whether it runs or rests, its state must
// follow exactly what running it sample by sample gives, through the decay after a sound, into
// its resting state (denormals included), and on once a cable takes its output again.
TEST (VoiceLanes, AnIdleExternalSignalProcessorKeepsTheStateRunningItWouldGive)
{
    // The unique_ptr lives inside the loop body, so flushing is switched on only for the first
    // pass and ends when that pass's body ends.
    for (const bool flushDenormals : { true, false })
    {
        SCOPED_TRACE (flushDenormals ? "denormals flushed" : "denormals kept");
        std::unique_ptr<ScopedFlushDenormals> flush;
        if (flushDenormals)
            flush = std::make_unique<ScopedFlushDenormals>();

        VoiceRig rig;
        rig.knobs[Knob::espLevel] = 0.8f;
        rig.knobs[Knob::espThresh] = 0.1f;
        // A note and a loud input come first, so the ESP has state to decay from.
        rig.noteOn (57);
        std::vector<float> input (256);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.7f * std::sin (0.05f * (float) i);
        rig.render (256, input.data());

        // The reference is a copy of the ESP's state after the sound. From here it is advanced
        // sample by sample on zero input, while the voice renders with nothing patched into or out
        // of the ESP.
        ExternalSignalProcessor reference = rig.voice.esp;
        const float rate = rig.rate;
        // The coefficients are computed once, since no ESP knob changes inside the loop.
        const EspCoefficients k = espCoefficients (espInputGain (rig.knobs[Knob::espLevel]),
                                                   espLowCut (rig.knobs[Knob::espLowcut]),
                                                   espHighCut (rig.knobs[Knob::espHighcut]), rig.knobs[Knob::espCvadj],
                                                   rig.knobs[Knob::espThresh], rate);
        // restingSince becomes the first block after which a whole block of processing left the
        // reference word for word unchanged; it stays -1 until then.
        int restingSince = -1;
        // Runs up to 8000 blocks, or until 300 blocks past the resting point. At 200 blocks past
        // rest, a cable from the ESP envelope output is patched, so the last 100 blocks check the
        // ESP once its output is taken again.
        for (int block = 0; block < 8000 && (restingSince < 0 || block < restingSince + 300); ++block)
        {
            if (restingSince >= 0 && block == restingSince + 200)
                patch (rig.routing, Jack::espEnvOut, Jack::lpfCutIn); // listened to again
            const std::vector<float> silence (256, 0.0f);
            // Even blocks pass no input and odd blocks pass explicit zeros; the reference sees
            // zeros throughout.
            rig.render (256, block % 2 == 0 ? nullptr : silence.data());
            const ExternalSignalProcessor before = reference;
            for (int i = 0; i < 256; ++i)
                reference.process (0.0f, k.gain, espLowCut (rig.knobs[Knob::espLowcut]),
                                   espHighCut (rig.knobs[Knob::espHighcut]), k.cvAdjust, rig.knobs[Knob::espThresh],
                                   rate);
            if (restingSince < 0 && firstDifferentWord<EspLanes<ScalarLanes>> (before, reference) < 0)
                restingSince = block;
            // The voice's ESP must equal the reference word for word. Its envelope and trigger
            // jacks must also carry exactly the reference's envOut and trigOut.
            ASSERT_EQ (firstDifferentWord<EspLanes<ScalarLanes>> (rig.voice.esp, reference), -1) << "block " << block;
            ASSERT_TRUE (sameBits (rig.voice.signals[Jack::espEnvOut], reference.envOut)) << "block " << block;
            ASSERT_TRUE (sameBits (rig.voice.signals[Jack::espTrigOut], reference.trigOut)) << "block " << block;
        }
        EXPECT_GE (restingSince, 0) << "the ESP never came to rest";
        // After the loop, the input peak is also compared by value.
        EXPECT_EQ (rig.voice.esp.inputPeak, reference.inputPeak);
    }
}
