// The sound engine: note allocation (slots, round robin, stealing, mono priorities, legato and
// retrigger), unison and stereo spread, gain and soft clip, gate events, preparation, and what a
// player must never hear: stuck notes, lost retriggers, non-finite or clipped-over output.

#include "EngineTestSupport.h"

#include <cfloat>
#include <limits>
#include <memory>

using namespace enginetest;

namespace
{
// Every engine here runs at this host rate, and noteAmplitude uses it to turn a sample index into
// a phase, so the sample positions in these tests count host samples: 48000 of them make one
// second.
constexpr double hostRate = 48000.0;

// Turns a voice count into its index in this list: 8 gives 3 and 12 gives 5. A count not in the
// list, such as 3, falls to index 0, and makeEngine then uses voiceCounts at that index, not the
// raw number.
int voiceChoice (int voices)
{
    const int counts[] = { 1, 2, 4, 6, 8, 12 };
    for (int i = 0; i < 6; ++i)
        if (counts[i] == voices)
            return i;
    return 0;
}

// An engine at 48 kHz and 4x with the panel's defaults, in tune (no drift).
std::unique_ptr<SynthEngine> makeEngine (int voices = 1, int unison = 1, int factor = 4)
{
    // Writes the default knobs, the voice layout and zero drift before prepare, so pitch
    // measurements can be compared with exact note frequencies. The factor is the oversampling
    // passed to prepare; 4 gives a voice rate of 192000 at this host rate.
    auto engine = std::make_unique<SynthEngine>();
    setDefaults (*engine);
    engine->settings.voices = voiceCounts[voiceChoice (voices)];
    engine->settings.unison = unison;
    engine->settings.analogDrift = 0.0f;
    engine->prepare (hostRate, factor);
    return engine;
}

// Moves time forward and throws the output away: each segment is one 64-sample call, so 200
// segments are 12800 samples, about 0.27 s at 48 kHz.
void renderSegments (SynthEngine& engine, int segments)
{
    float left[64], right[64];
    for (int s = 0; s < segments; ++s)
        engine.render (left, right, nullptr, 64);
}

// Copies the gateEventCount events the engine holds after this single call, so only events from
// this render are returned. `samples` may not be more than 64, the size of the scratch buffers.
std::vector<GateEvent> renderEvents (SynthEngine& engine, int samples = 64)
{
    float left[64], right[64];
    engine.render (left, right, nullptr, samples);
    return std::vector<GateEvent> (engine.gateEvents, engine.gateEvents + engine.gateEventCount);
}

// Amplitude of the tone at `frequency` in x[start .. start + count), Hann-windowed so that notes a
// semitone apart in the fifth octave do not leak into each other's measurement.
double noteAmplitude (const std::vector<float>& x, size_t start, size_t count, double frequency)
{
    // A single-bin Fourier sum at any frequency. For x = A·cos(ωn) the windowed cosine sum comes
    // to about A/2 times the summed weights, so doubling the magnitude and dividing by the weights
    // gives A back. Example: 9600 samples span 0.2 s, so bins are 5 Hz apart, and notes 72 and 73
    // (523 and 554 Hz) sit about six bins apart, outside each other's Hann main lobe.
    double re = 0.0, im = 0.0, weight = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        // Sampling the window at bin centres (i + 0.5) keeps both end weights just above zero and
        // makes the window symmetric over the count.
        const double w = 0.5 - 0.5 * std::cos (2.0 * sigtest::pi * ((double) i + 0.5) / (double) count);
        const double phase = 2.0 * sigtest::pi * frequency * (double) (start + i) / hostRate;
        re += w * x[start + i] * std::cos (phase);
        im += w * x[start + i] * std::sin (phase);
        weight += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / weight;
}

// Equal temperament with note 69 at 440 Hz; note 72 gives 440·2^(3/12) ≈ 523.25 Hz and note 57
// gives 220 Hz.
double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Adds the channels without halving them. Every test divides one amplitude of a note by another
// amplitude of the same note, so that note's pan weights cancel out.
std::vector<float> mid (const Stereo& s)
{
    std::vector<float> m (s.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = s.left[i] + s.right[i];
    return m;
}
} // namespace

// ---- Slots ------------------------------------------------------------------------------------

TEST (EngineSlots, SlotsForEveryVoicesAndUnisonSetting)
{
    // Rows are voice counts and columns are unison 1 to 4. Each entry is the smaller of the voice
    // count and 12 divided by unison: 4 voices at unison 4 give min(4, 3) = 3. The engine is never
    // prepared, so the count comes from the settings alone.
    const int voices[] = { 1, 2, 4, 6, 8, 12 };
    const int expected[6][4] = { { 1, 1, 1, 1 }, { 2, 2, 2, 2 }, { 4, 4, 4, 3 },
                                 { 6, 6, 4, 3 }, { 8, 6, 4, 3 }, { 12, 6, 4, 3 } };
    SynthEngine engine;
    for (int v = 0; v < 6; ++v)
        for (int u = 1; u <= 4; ++u)
        {
            engine.settings.voices = voices[v];
            engine.settings.unison = u;
            EXPECT_EQ (engine.polyphonySlots(), expected[v][u - 1]) << voices[v] << " voices, unison " << u;
        }
}

TEST (EngineSlots, PolyNotesTakeSlotsInTurnAndStealTheOldestWhenAllAreHeld)
{
    // Four slots: note s takes slot s and voice s in turn. Once all four are held, the fifth note
    // steals slot 0, the oldest. Because its gate was open it is retriggered, and the search
    // pointer moves on to slot 1.
    auto engine = makeEngine (4);
    const int notes[] = { 60, 62, 64, 65 };
    for (int s = 0; s < 4; ++s)
    {
        engine->noteOn (notes[s]);
        EXPECT_EQ (engine->slotNotes[s], notes[s]);
        EXPECT_EQ (engine->voices[s].note, notes[s]);
        EXPECT_TRUE (engine->voices[s].gate);
    }
    renderSegments (*engine, 4);

    engine->noteOn (67);
    EXPECT_EQ (engine->slotNotes[0], 67);
    EXPECT_EQ (engine->voices[0].note, 67);
    EXPECT_TRUE (engine->voices[0].retrigger);
    EXPECT_EQ (engine->nextSlot, 1);
    EXPECT_FLOAT_EQ (engine->voices[0].pitchTarget, notePitch (67));
}

// Note 60 already owns slot 0, so it reuses that slot instead of taking slot 2, the next free one,
// which stays at -1. Because no new slot was taken, nextSlot does not move.
TEST (EngineSlots, RestrikingAHeldNoteReusesItsSlotAndRetriggers)
{
    auto engine = makeEngine (4);
    engine->noteOn (60);
    engine->noteOn (64);
    renderSegments (*engine, 2);
    const int next = engine->nextSlot;
    engine->noteOn (60);
    EXPECT_EQ (engine->slotNotes[0], 60);
    EXPECT_EQ (engine->slotNotes[2], -1);
    EXPECT_TRUE (engine->voices[0].retrigger);
    EXPECT_EQ (engine->nextSlot, next);
}

TEST (EngineSlots, AnIdleSlotIsTakenBeforeOneThatIsStillRinging)
{
    auto engine = makeEngine (4);
    for (int note : { 60, 62, 64, 65 })
        engine->noteOn (note);
    renderSegments (*engine, 8);

    // Slot 1 is released at the default release knob; after 480 segments (30720 samples, 0.64 s)
    // its voice is no longer active.
    engine->noteOff (62); // slot 1: a short release, soon idle
    renderSegments (*engine, 480);
    ASSERT_FALSE (engine->voices[1].active);

    // The release knob is raised just before the next note-off, so four segments later slot 0 is
    // still sounding while slot 1 has long gone idle.
    engine->knobs[Knob::eg2Release] = 1.0f;
    engine->noteOff (60); // slot 0: still ringing
    renderSegments (*engine, 4);
    ASSERT_TRUE (engine->voices[0].active);

    // Slot 0 is still ringing and slot 1 is idle, so the new note takes slot 1 and the pointer
    // moves one past it, to 2.
    engine->noteOn (70);
    EXPECT_EQ (engine->slotNotes[1], 70);
    EXPECT_EQ (engine->nextSlot, 2);

    engine->noteOn (71); // no idle slot left: the released one
    EXPECT_EQ (engine->slotNotes[0], 71);
}

TEST (EngineSlots, ASlotWhoseNoteHasEndedIsIdleWhileItsOutputStillFadesOut)
{
    auto engine = makeEngine (4);
    float left[1000], right[1000];
    int at = 0;
    // Renders from `at` up to `until` in one call into the 1000-sample buffers, so `until` may not
    // pass 1000. The four notes start 10 samples apart.
    const auto renderTo = [&] (int until)
    {
        engine->render (left, right, nullptr, until - at);
        at = until;
    };
    const int notes[] = { 60, 62, 64, 65 };
    for (int s = 0; s < 4; ++s)
    {
        engine->noteOn (notes[s]);
        renderTo (10 * (s + 1));
    }
    renderTo (100);
    engine->noteOff (62);
    // Slot 1 is released at sample 100 and rendered for 900 more samples at the default release.
    renderTo (1000);
    // Slot 1's envelopes have ended while its DC blocker's output still decays.
    ASSERT_EQ (engine->voices[1].eg2Stage, Eg2Stage::Idle);
    ASSERT_TRUE (engine->voices[1].fadingOut);
    EXPECT_FALSE (engine->voices[1].active);

    // The note-off clears slot 0's note to -1 at once, but its voice keeps note 60. The new note
    // goes to the idle slot 1, so voice 0 is neither taken nor retriggered.
    engine->noteOff (60); // slot 0 starts its release and still sounds
    engine->noteOn (67);
    EXPECT_EQ (engine->slotNotes[1], 67);
    EXPECT_EQ (engine->slotNotes[0], -1);
    EXPECT_EQ (engine->voices[1].note, 67);
    EXPECT_EQ (engine->voices[0].note, 60);
    EXPECT_FALSE (engine->voices[0].retrigger);
}

TEST (EngineSlots, AfterTheSlotCountShrinksTheSearchStartsAtNextSlotModuloTheCount)
{
    // Twelve single-voice slots: eleven notes fill slots 0 to 10 and leave the pointer at 11.
    auto engine = makeEngine (12);
    for (int n = 0; n < 11; ++n)
        engine->noteOn (50 + n);
    EXPECT_EQ (engine->nextSlot, 11);
    renderSegments (*engine, 2);

    engine->settings.unison = 4; // three slots of four voices
    // One render lets the new layout of three slots take effect before the next note arrives.
    renderSegments (*engine, 1);
    // The search starts at 11 mod 3 = 2, so the note lands in slot 2 and the pointer wraps to (2 +
    // 1) mod 3 = 0.
    engine->noteOn (80);
    EXPECT_EQ (engine->slotNotes[2], 80);
    EXPECT_EQ (engine->nextSlot, 0);
}

// ---- Changing the voice count with keys held ---------------------------------------------------

TEST (EngineLayout, AChangedVoiceCountReleasesOnlyTheSlotsBeyondTheNewCount)
{
    // One note per slot, a semitone or two apart in the fifth octave (no note a harmonic of
    // another), heard on the summed channels.
    const int notes[] = { 72, 73, 75, 76, 78, 79, 81, 82 };
    struct Case
    {
        int from, to, unison;
    };
    // The first three cases lower the count and the last two raise it. With a raise, slotsAfter is
    // at least slotsBefore, so every note stays held and only the gain check applies.
    const Case cases[] = { { 8, 4, 1 }, { 6, 2, 1 }, { 12, 4, 2 }, { 4, 8, 1 }, { 2, 12, 2 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << " voices, unison " << c.unison);
        auto engine = makeEngine (c.from, c.unison);
        engine->settings.detune = 0.0f;      // unison voices at one pitch: a steady level per note
        engine->settings.outputGain = 0.25f; // and the chord well below the soft clip
        engine->knobs[Knob::eg2Release] = 0.2f;
        // With unison, each slot holds `unison` voices. For example, 12 voices at unison 2 give 6
        // slots and 12 voices in use.
        const int slotsBefore = engine->polyphonySlots();
        const int totalBefore = slotsBefore * c.unison;
        for (int s = 0; s < slotsBefore; ++s)
            engine->noteOn (notes[s]);

        // One second with the chord held. Its last 0.2 s (38400 to 48000) serves as the reference
        // level of each note.
        const auto before = mid (renderEngine (*engine, 48000));
        engine->settings.voices = c.to;
        const int slotsAfter = engine->polyphonySlots();
        // The mix gain goes as one over the square root of the voices in use, so a lower count
        // raises each held note by sqrt(before/after). For 8 to 4 at unison 1 that is √2 ≈ 1.414;
        // for 12 to 4 at unison 2 (12 voices to 8) it is √1.5 ≈ 1.225.
        const double gainRatio = std::sqrt ((double) totalBefore / (double) (slotsAfter * c.unison));
        const auto after = mid (renderEngine (*engine, 72000));

        for (int s = 0; s < slotsBefore; ++s)
        {
            SCOPED_TRACE (testing::Message() << "note " << notes[s]);
            const double f = noteFrequency (notes[s]);
            const double held = noteAmplitude (before, 38400, 9600, f);
            // Makes sure the note can be heard at all, so the ratios below do not divide by
            // nothing.
            ASSERT_GT (held, 0.01);
            if (s < slotsAfter)
            {
                // Still held: the level moves only by the mix gain of the new count.
                EXPECT_NEAR (noteAmplitude (after, 0, 9600, f) / held, gainRatio, 0.02 * gainRatio);
                // The ratio is checked in the first 0.2 s after the change and again 1.3 s later.
                // The new gain must be there at once and must stay.
                EXPECT_NEAR (noteAmplitude (after, 62400, 9600, f) / held, gainRatio, 0.02 * gainRatio);
            }
            else
            {
                // Released: it fades out over its release instead of stopping dead.
                const double fading = noteAmplitude (after, 0, 4800, f) / (held * gainRatio);
                EXPECT_GT (fading, 0.05);
                EXPECT_LT (fading, 0.5);
                // 1.3 s later, the released note has fallen below 1% of its held level.
                EXPECT_LT (noteAmplitude (after, 62400, 9600, f) / held, 1e-2);
                // Slot s owns the consecutive voices s·unison up to (s + 1)·unison - 1; at unison
                // 2, slot 5 is voices 10 and 11.
                for (int k = s * c.unison; k < (s + 1) * c.unison; ++k)
                    EXPECT_FALSE (engine->voices[k].active) << k;
            }
        }

        // The notes still held end with their keys, and nothing is left sounding.
        for (int s = 0; s < slotsAfter && s < slotsBefore; ++s)
            engine->noteOff (notes[s]);
        // Notes that were still held are now released, and 1.5 s of rendering lets every release
        // end before the checks.
        renderEngine (*engine, 72000);
        for (const auto& v : engine->voices)
            EXPECT_FALSE (v.active);
        EXPECT_LT (rms (renderEngine (*engine, 4800).left), 1e-6);

        // Raised again, no voice wakes up in mid-note.
        engine->settings.voices = 12;
        EXPECT_LT (rms (renderEngine (*engine, 4800).left), 1e-6);
        for (const auto& v : engine->voices)
            EXPECT_FALSE (v.active);
    }
}

// The level a released slot fades from must not pick up the mix gain of the lower count.
TEST (EngineLayout, SlotsReleasedByALowerVoiceCountFadeOutAtTheLevelTheyHad)
{
    // The same chord twice: once its upper notes end with their keys, once with a lowered
    // "voices"; the released notes' release must sound the same either way.
    const int notes[] = { 72, 73, 75, 76, 78, 79, 81, 82 };
    struct Case
    {
        int from, to, unison;
    };
    const Case cases[] = { { 8, 4, 1 }, { 6, 2, 1 }, { 12, 4, 2 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << " voices, unison " << c.unison);
        std::vector<float> released[2];
        int slotsBefore = 0, slotsAfter = 0;
        for (int lowered = 0; lowered < 2; ++lowered)
        {
            auto engine = makeEngine (c.from, c.unison);
            engine->settings.detune = 0.0f;
            engine->settings.outputGain = 0.25f;
            engine->knobs[Knob::eg2Release] = 0.2f;
            slotsBefore = engine->polyphonySlots();
            for (int s = 0; s < slotsBefore; ++s)
                engine->noteOn (notes[s]);
            renderEngine (*engine, 4800);

            // In the by-key pass the lowered count is set only to read slotsAfter and is restored
            // before any render. That engine therefore never plays with it and keeps the old mix
            // gain.
            engine->settings.voices = c.to;
            slotsAfter = engine->polyphonySlots();
            if (lowered == 0)
            {
                engine->settings.voices = c.from;
                for (int s = slotsAfter; s < slotsBefore; ++s)
                    engine->noteOff (notes[s]);
            }
            // The first 0.1 s after the change: released[0] comes from the key-released pass,
            // released[1] from the lowered pass.
            released[lowered] = mid (renderEngine (*engine, 4800));
        }
        for (int s = slotsAfter; s < slotsBefore; ++s)
        {
            SCOPED_TRACE (testing::Message() << "note " << notes[s]);
            const double f = noteFrequency (notes[s]);
            const double byKey = noteAmplitude (released[0], 0, 4800, f);
            ASSERT_GT (byKey, 1e-3);
            // Within 2%, the lowered count's released notes fade out exactly as key-released notes
            // at the old gain do.
            EXPECT_NEAR (noteAmplitude (released[1], 0, 4800, f) / byKey, 1.0, 0.02);
        }
    }
}

TEST (EngineLayout, VoicesBeyondTheCountStopAtOnceWhenAPatchedTriggerWouldHoldThem)
{
    auto engine = makeEngine (8);
    for (int n = 0; n < 8; ++n)
        engine->noteOn (72 + n);
    // Twenty segments put all eight notes on voices 0 to 7 with their gates open.
    renderSegments (*engine, 20);

    engine->settings.voices = 4;
    engine->routing[Jack::kbdTrigIn] = (int8_t) Jack::mswOut; // never lets a voice fall inactive
    renderSegments (*engine, 1);
    // One 64-sample call after the lowering, every voice from 4 to the last (index 11) is already
    // inactive.
    for (int k = 4; k < 12; ++k)
        EXPECT_FALSE (engine->voices[k].active) << k;
}

// ---- Release tails ---------------------------------------------------------------------------

namespace
{
// A performance of overlapping poly notes with short and long releases, its events at multiples
// of every block length tried, rendered in host blocks of `block` samples.
std::vector<float> playReleases (int block)
{
    auto engine = makeEngine (4);
    // 28672 = 7·4096 = 448·64, so every event time falls exactly on a block start for block sizes
    // 1, 7, 64 and 4096.
    constexpr int step = 28672; // a multiple of 1, 7, 64 and 4096
    struct Event
    {
        int at;
        int note;
        bool on;
        float release;
    };
    // Events must be sorted by time: the loop applies them only while the next one's time equals
    // the current block start. Each event first sets the release knob, so every note-off gets its
    // own release.
    const Event events[] = {
        { 0, 36, true, 0.0f },         { 0, 48, true, 0.0f },         { step, 36, false, 0.0f },
        { step, 55, true, 0.1f },      { 2 * step, 48, false, 0.1f }, { 2 * step, 55, false, 0.1f },
        { 3 * step, 60, true, 0.3f },  { 3 * step, 43, true, 0.3f },  { 4 * step, 60, false, 0.3f },
        { 4 * step, 43, false, 0.0f },
    };
    const int length = 6 * step;

    // Left channel in the first `length` samples, right channel in the second; length is 6·28672 =
    // 172032 samples, about 3.6 s.
    std::vector<float> out ((size_t) length * 2);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    size_t next = 0;
    for (int start = 0; start < length; start += block)
    {
        for (; next < std::size (events) && events[next].at == start; ++next)
        {
            engine->knobs[Knob::eg2Release] = events[next].release;
            if (events[next].on)
                engine->noteOn (events[next].note);
            else
                engine->noteOff (events[next].note);
        }
        const int n = std::min (block, length - start);
        engine->render (left.data(), right.data(), nullptr, n);
        std::copy (left.begin(), left.begin() + n, out.begin() + start);
        std::copy (right.begin(), right.begin() + n, out.begin() + length + start);
    }
    return out;
}
} // namespace

class EngineReleaseTail : public FlushedTest
{};

TEST_F (EngineReleaseTail, TheHostBlockSizeDoesNotChangeTheOutput)
{
    // Each other block size is compared with 64-sample blocks to within 1e-6 rather than bit for
    // bit. A reported index of `length` or more falls in the right-channel half.
    const std::vector<float> reference = playReleases (64);
    for (int block : { 1, 7, 4096 })
    {
        SCOPED_TRACE (block);
        const std::vector<float> out = playReleases (block);
        double worst = 0.0;
        size_t where = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs (out[i] - reference[i]) > worst)
            {
                worst = std::fabs (out[i] - reference[i]);
                where = i;
            }
        EXPECT_LT (worst, 1e-6) << "at sample " << where % reference.size();
    }
}

TEST_F (EngineReleaseTail, AReleasedVoiceFadesOutWithoutAStepAndThenStopsRendering)
{
    // The shortest release: the envelopes end within a few milliseconds, while the output's DC
    // blocker still holds a sizeable part of the note.
    for (int note : { 36, 60, 84 })
    {
        SCOPED_TRACE (note);
        auto engine = makeEngine (4);
        // A release knob of 0 is the shortest release.
        engine->knobs[Knob::eg2Release] = 0.0f;
        engine->noteOn (72);
        engine->noteOn (note); // slot 1: a voice that renders only while active
        engine->noteOff (72);  // the first voice, always rendered, falls silent first
        renderSegments (*engine, 1000);
        ASSERT_FALSE (engine->voices[0].active);
        engine->noteOff (note);

        const Voice& voice = engine->voices[1];
        int idleAt = -1, inactiveAt = -1;
        std::vector<float> tail;
        float left[64], right[64];
        // 750 calls of 64 samples make one second. idleAt and inactiveAt record the end of the
        // first call at which each condition held.
        for (int s = 0; s < 750; ++s)
        {
            engine->render (left, right, nullptr, 64);
            tail.insert (tail.end(), left, left + 64);
            if (idleAt < 0 && voice.eg2Stage == Eg2Stage::Idle && voice.eg1Stage == Eg1Stage::Idle)
                idleAt = 64 * (s + 1);
            if (inactiveAt < 0 && ! voice.sounding())
                inactiveAt = 64 * (s + 1);
        }
        ASSERT_GT (idleAt, 0);
        ASSERT_GT (inactiveAt, 0);

        // The tail after the envelopes holds no step: from sample to sample it moves by far less
        // than the level it starts at.
        const size_t from = (size_t) idleAt;
        // The tail must still be loud at idleAt, or the step check below would pass on silence.
        ASSERT_GT (std::fabs (tail[from]), 1e-3f);
        double largestStep = 0.0;
        for (size_t i = from; i < tail.size(); ++i)
            largestStep = std::max (largestStep, (double) std::fabs (tail[i] - tail[i - 1]));
        EXPECT_LT (largestStep, 1e-4);
        // After one second the tail has fallen below 1e-6.
        EXPECT_LT (std::fabs (tail.back()), 1e-6f);

        // It stays on only while the tail is audible: half a second after its envelopes.
        EXPECT_LT (inactiveAt - idleAt, 24000);
    }
}

// ---- Mono -------------------------------------------------------------------------------------

TEST (EngineMono, LastPriorityGlidesBackWithoutRestartingTheEnvelopes)
{
    auto engine = makeEngine (1);
    // Priority 0 is the mode that plays the most recent key.
    engine->settings.priority = 0;
    for (int note : { 60, 64, 67 })
    {
        engine->noteOn (note);
        renderSegments (*engine, 2);
    }
    EXPECT_EQ (engine->voices[0].note, 67);

    // Releasing the top key drops back to 64, the next most recent. The gate stays open and
    // pitchTarget moves, so the change is a glide.
    engine->noteOff (67);
    EXPECT_EQ (engine->voices[0].note, 64);
    EXPECT_FLOAT_EQ (engine->voices[0].pitchTarget, notePitch (64));
    EXPECT_TRUE (engine->voices[0].gate);
    EXPECT_TRUE (renderEvents (*engine).empty()); // legato: no gate change

    // Key 60 is still held, so the gate stays open until it too is released; then exactly one
    // gate-off event follows.
    engine->noteOff (64);
    EXPECT_TRUE (engine->voices[0].gate);
    engine->noteOff (60);
    EXPECT_FALSE (engine->voices[0].gate);
    const auto events = renderEvents (*engine);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_FALSE (events[0].isOn);
}

TEST (EngineMono, HighAndLowPriorities)
{
    // Priority 1 plays the highest held key and 2 the lowest. After that key is released the held
    // keys are {60, 65} or {72, 65}, and in both cases 65 is the answer.
    for (int priority : { 1, 2 })
    {
        auto engine = makeEngine (1);
        engine->settings.priority = priority;
        engine->noteOn (60);
        engine->noteOn (72);
        engine->noteOn (65);
        EXPECT_EQ (engine->voices[0].note, priority == 1 ? 72 : 60);
        engine->noteOff (priority == 1 ? 72 : 60);
        EXPECT_EQ (engine->voices[0].note, 65);
    }
}

TEST (EngineMono, RetriggerRestartsTheEnvelopesOnEveryLegatoNote)
{
    for (bool retrigger : { false, true })
    {
        auto engine = makeEngine (1);
        engine->settings.retrigger = retrigger;
        engine->knobs[Knob::eg2Sustain] = 0.5f;
        engine->knobs[Knob::portamento] = 0.5f;
        engine->noteOn (60);
        // 200 segments (0.27 s) bring the envelope to its sustain stage at sustain 0.5.
        renderSegments (*engine, 200);
        ASSERT_EQ (engine->voices[0].eg2Stage, Eg2Stage::Sustain);

        engine->noteOn (67);
        // A retriggered legato note reports a gate-off and a gate-on in the same call, and within
        // those 64 samples EG2 is already back in decay.
        const auto events = renderEvents (*engine);
        if (retrigger)
        {
            ASSERT_EQ (events.size(), 2u);
            EXPECT_FALSE (events[0].isOn);
            EXPECT_TRUE (events[1].isOn);
            EXPECT_EQ (engine->voices[0].eg2Stage, Eg2Stage::Decay);
        }
        else
        {
            EXPECT_TRUE (events.empty());
            EXPECT_EQ (engine->voices[0].eg2Stage, Eg2Stage::Sustain);
        }
        // Either way the pitch glides.
        EXPECT_LT (engine->voices[0].pitchGlide, notePitch (67) * 0.95f);
        EXPECT_GT (engine->voices[0].pitchGlide, notePitch (60));
    }
}

TEST (EngineMono, UnisonPlaysTheNoteOnEveryVoiceOfTheSlot)
{
    auto engine = makeEngine (1, 3);
    engine->noteOn (62);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (engine->voices[k].gate);
        EXPECT_EQ (engine->voices[k].note, 62);
    }
    // Unison 3 fills voices 0 to 2 of the single slot; voice 3 gets no gate.
    EXPECT_FALSE (engine->voices[3].gate);
}

TEST (EngineGlide, ANoteOnAVoiceWhoseNoteHasEndedStartsAtItsOwnPitch)
{
    // The new note lands on voice 0 within the DC blocker's tail of the old one, two octaves
    // below: with the slowest portamento a glide would still be far off after 0.15 s.
    struct Case
    {
        int voices;
        std::vector<int> earlier;
    };
    // With 1 voice, or with 2 voices holding both earlier notes, the pointer is back at slot 0 by
    // the time note 69 arrives.
    const Case cases[] = { { 1, { 48 } }, { 2, { 48, 50 } } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voices << " voices");
        auto engine = makeEngine (c.voices);
        engine->knobs[Knob::portamento] = 1.0f;
        for (int note : c.earlier)
            engine->noteOn (note);
        renderSegments (*engine, 20);
        for (int note : c.earlier)
            engine->noteOff (note);
        // 1280 samples held and 1280 released: the envelope is idle while the output still fades.
        renderSegments (*engine, 20);
        ASSERT_EQ (engine->voices[0].eg2Stage, Eg2Stage::Idle);
        ASSERT_TRUE (engine->voices[0].fadingOut);

        engine->noteOn (69);
        const auto events = renderEvents (*engine);
        ASSERT_EQ (engine->voices[0].note, 69);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_TRUE (events[0].isOn);
        // The reported frequency is already 440 Hz within 0.01, so the note starts at its own
        // pitch and does not glide up from note 48.
        EXPECT_NEAR (events[0].frequency, 440.0f, 0.01f);
        const auto left = renderEngine (*engine, 12000).left;
        // The pitch is measured from sample 2400 on, within 2 cents of 440 Hz.
        EXPECT_NEAR (cents (zeroCrossingFrequency (left, hostRate, 2400), 440.0), 0.0, 2.0);
    }
}

// ---- The gate closed and opened between two renders ------------------------------------------

TEST (EngineGate, BackToBackNotesInMonoRestartTheEnvelopes)
{
    auto engine = makeEngine (1);
    engine->knobs[Knob::eg2Sustain] = 0.5f;
    engine->noteOn (60);
    renderSegments (*engine, 200);

    engine->noteOff (60); // a sequencer's note-off and note-on at the same sample
    engine->noteOn (62);
    const auto events = renderEvents (*engine);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_FALSE (events[0].isOn);
    EXPECT_TRUE (events[1].isOn);
    // 293.66 Hz is note 62, reported without any glide.
    EXPECT_NEAR (events[1].frequency, 293.66f, 0.05f);
    EXPECT_EQ (engine->voices[0].eg2Stage, Eg2Stage::Decay);
}

TEST (EngineGate, BackToBackNotesReusingAPolySlotRestartTheEnvelopes)
{
    auto engine = makeEngine (2);
    engine->knobs[Knob::eg2Sustain] = 0.5f;
    engine->noteOn (60);
    engine->noteOn (62);
    renderSegments (*engine, 200);

    engine->noteOff (60);
    // Neither slot is idle, so the released slot 0 is reused, and its closed and reopened gate
    // gives an off and then an on.
    engine->noteOn (64); // both slots still sound: the released slot 0 is reused
    ASSERT_EQ (engine->slotNotes[0], 64);
    const auto events = renderEvents (*engine);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_FALSE (events[0].isOn);
    EXPECT_TRUE (events[1].isOn);
    // 329.63 Hz is note 64.
    EXPECT_NEAR (events[1].frequency, 329.63f, 0.05f);
}

// ---- No stuck notes --------------------------------------------------------------------------

TEST (EngineStuckNotes, MonoToPolyWithAKeyHeldReleasesWithTheKey)
{
    auto engine = makeEngine (1);
    engine->noteOn (60);
    renderSegments (*engine, 10);

    // The layout changes while key 60 still holds its note, before any note-off arrives.
    engine->settings.voices = 4;
    renderSegments (*engine, 10);
    engine->noteOff (60);
    // 400 segments (25600 samples, 0.53 s) at the default release, and then silence below 1e-4.
    renderSegments (*engine, 400);
    for (const auto& v : engine->voices)
    {
        EXPECT_FALSE (v.gate);
        EXPECT_FALSE (v.active);
    }
    EXPECT_LT (rms (renderEngine (*engine, 4800).left), 1e-4);
}

TEST (EngineStuckNotes, ChangingUnisonWithNotesHeldLeavesNothingSounding)
{
    auto engine = makeEngine (12, 1);
    for (int note : { 60, 64, 67, 71 })
        engine->noteOn (note);
    renderSegments (*engine, 10);

    // Twelve voices at unison 2 give six slots of two voices each, while four keys stay held
    // across the change.
    engine->settings.unison = 2;
    renderSegments (*engine, 10);
    for (int note : { 60, 64, 67, 71 })
        engine->noteOff (note);
    renderSegments (*engine, 400);
    for (const auto& v : engine->voices)
        EXPECT_FALSE (v.active);
}

TEST (EngineStuckNotes, PrepareSilencesHeldAndRingingVoices)
{
    auto engine = makeEngine (4);
    engine->knobs[Knob::eg2Release] = 1.0f;
    engine->knobs[Knob::portamento] = 0.8f;
    engine->noteOn (72);
    engine->noteOn (76);
    renderSegments (*engine, 50);
    engine->noteOff (76); // ringing

    // prepare at a new factor, called while one note is held and another is ringing out.
    engine->prepare (hostRate, 8);
    EXPECT_EQ (engine->heldNoteCount, 0);
    // Entries for all 12 slots are checked, not only the four in use.
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ (engine->slotNotes[s], -1);
    for (const auto& v : engine->voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_FALSE (v.gate);
        EXPECT_EQ (v.eg2Stage, Eg2Stage::Idle);
    }

    // The very first 2400 samples after prepare are already silent.
    EXPECT_LT (rms (renderEngine (*engine, 2400).left), 1e-6);
}

TEST (EngineStuckNotes, AfterPrepareTheHeldNoteIsReportedClosedAndTheNextStartsAtItsOwnPitch)
{
    auto engine = makeEngine (1);
    engine->knobs[Knob::portamento] = 0.8f;
    engine->noteOn (72);
    renderSegments (*engine, 50);

    // prepare is called with the key held and the voice partway into a glide at portamento 0.8.
    engine->prepare (hostRate, 4);
    // The first voice's gate closing is still reported (a "Patch" note-off goes out).
    const auto events = renderEvents (*engine);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_FALSE (events[0].isOn);

    // A new note sounds at its own pitch at once: no glide from where the preparation left it.
    engine->noteOn (69);
    const auto noteEvents = renderEvents (*engine);
    ASSERT_EQ (noteEvents.size(), 1u);
    EXPECT_TRUE (noteEvents[0].isOn);
    EXPECT_NEAR (noteEvents[0].frequency, 440.0f, 0.01f);
    // 24000 samples, measured from 4800 on, within 2 cents of 440 Hz.
    EXPECT_NEAR (cents (zeroCrossingFrequency (renderEngine (*engine, 24000).left, hostRate, 4800), 440.0), 0.0, 2.0);
}

TEST (EnginePrepare, ASwitchOfFactorLeavesTheEngineAsAPreparationAtTheSameRateDoes)
{
    // Two engines with the same past (notes, input through the ESP and the vocoder, delay and
    // reverb ringing),
    // one prepared anew, the other switched: they go on to give the same output bit for bit.
    struct Case
    {
        int from, to;
    };
    // Both directions are tested: 4x to 8x and 8x to 4x.
    for (const auto c : { Case { 4, 8 }, Case { 8, 4 } })
    {
        SCOPED_TRACE (std::to_string (c.from) + "x to " + std::to_string (c.to) + "x");
        std::vector<float> input (9600);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.3f * (float) std::sin (0.05 * (double) i);

        // Each call adds a note and its fifth (7 semitones up) and renders the shared input
        // through the engine.
        const auto play = [&] (SynthEngine& engine, int note)
        {
            engine.noteOn (note);
            engine.noteOn (note + 7);
            return renderEngine (engine, (int) input.size(), input.data());
        };
        const auto makeRinging = [&]
        {
            auto engine = makeEngine (4, 1, c.from);
            // All three effects are on and the ESP band-pass feeds the external signal input, so
            // input, vocoder, delay and reverb all carry state into the switch.
            engine->effects.delayOn = engine->effects.reverbOn = engine->effects.vocoderOn = true;
            engine->effects.vocoderMix = 0.5f;
            engine->effects.delayMix = engine->effects.reverbMix = 0.8f;
            engine->routing[Jack::extSigIn] = (int8_t) Jack::espBpfOut;
            play (*engine, 60);
            return engine;
        };

        auto prepared = makeRinging();
        auto switched = makeRinging();
        prepared->prepare (hostRate, c.to);
        switched->setOversampleFactor (c.to);
        EXPECT_EQ (switched->oversampleFactor, c.to);

        // Both engines then play 64 and 71 with the same input; only the way they were reset
        // differs.
        const auto expected = play (*prepared, 64);
        const auto actual = play (*switched, 64);
        // The output must be loud enough that bit-for-bit equality cannot come from two silences.
        ASSERT_GT (rms (expected.left), 1e-3);
        int differing = 0;
        // Counts the samples where either channel differs in even one bit.
        for (size_t i = 0; i < expected.left.size(); ++i)
            differing += sameBits (expected.left[i], actual.left[i]) && sameBits (expected.right[i], actual.right[i])
                             ? 0
                             : 1;
        EXPECT_EQ (differing, 0);
    }
}

// ---- Unison detune and stereo spread ---------------------------------------------------------

TEST (EngineSpread, UnisonDetuneSpreadsTheVoicesEvenly)
{
    // Four voices in one slot, with 12 cents of total detune.
    auto engine = makeEngine (12, 4);
    engine->settings.detune = 12.0f;
    engine->noteOn (60);
    const double expectedCents[] = { -6.0, -2.0, 2.0, 6.0 };
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (engine->voices[k].detune * 1200.0, expectedCents[k], 1e-4) << k;
    EXPECT_EQ (engine->polyphonySlots(), 3);
}

TEST (EngineSpread, SpreadOneWithUnisonTwoIsHardLeftAndRight)
{
    auto engine = makeEngine (2, 2);
    engine->settings.spread = 1.0f;
    engine->noteOn (60);
    // Pan gains keep left² + right² = 2. At full spread, √2 on one side and 0 on the other holds
    // that power.
    EXPECT_FLOAT_EQ (engine->voices[0].panLeft, std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (engine->voices[0].panRight, 0.0f);
    EXPECT_FLOAT_EQ (engine->voices[1].panLeft, 0.0f);
    EXPECT_FLOAT_EQ (engine->voices[1].panRight, std::sqrt (2.0f));

    // What the listener hears: voice 0 only on the left, voice 1 only on the right.
    const auto out = renderEngine (*engine, 9600);
    EXPECT_GT (rms (out.left, 4800), 0.05);
    EXPECT_GT (rms (out.right, 4800), 0.05);
}

TEST (EngineSpread, PolySlotsAlternateAroundTheCentre)
{
    auto engine = makeEngine (8, 1);
    engine->settings.spread = 0.6f;
    engine->updateVoiceSpread();
    // Each q is 0.6 times one of ±0.25 or ±0.75, in a pattern that repeats every four voices. The
    // gains sqrt(1 ∓ q) keep left² + right² = 2.
    const float q[] = { -0.15f, 0.15f, -0.45f, 0.45f, -0.15f, 0.15f, -0.45f, 0.45f };
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_NEAR (engine->voices[k].panLeft, std::sqrt (1.0f - q[k]), 1e-6f) << k;
        EXPECT_NEAR (engine->voices[k].panRight, std::sqrt (1.0f + q[k]), 1e-6f) << k;
        EXPECT_EQ (engine->voices[k].detune, 0.0f);
    }

    auto mono = makeEngine (1, 1);
    mono->updateVoiceSpread();
    // One voice sits in the centre with q = 0, so each side gets exactly sqrt(1) = 1.
    EXPECT_EQ (mono->voices[0].panLeft, 1.0f);
    EXPECT_EQ (mono->voices[0].panRight, 1.0f);
}

// ---- Gain and soft clip ----------------------------------------------------------------------

TEST (EngineLevel, TheMonoMixComesOutAt088OfTheVoice)
{
    auto engine = makeEngine (1);
    engine->knobs[Knob::volume] = 0.3f; // stays clear of the soft clip
    engine->noteOn (57);

    // The same voice on its own at the voice rate.
    Voice copy = engine->voices[0];
    const auto out = renderEngine (*engine, 48000);
    std::vector<float> voiceLeft (192000, 0.0f), voiceRight (192000, 0.0f);
    // 750 calls of 256 samples make 192000 samples at the 4x voice rate, one second, matching the
    // engine's 48000 host samples.
    for (int s = 0; s < 750; ++s)
        copy.render (voiceLeft.data() + 256 * s, voiceRight.data() + 256 * s, nullptr, 256, engine->knobs,
                     engine->routing, engine->settings, 0.0f);

    // 12000 host samples and 48000 voice samples are both 0.25 s, so both RMS values skip the same
    // onset.
    EXPECT_NEAR (rms (out.left, 12000) / rms (voiceLeft, 48000), 0.88, 0.88 * 0.01);
}

TEST (EngineLevel, GainFollowsTheVoiceCountInUseNotTheVoicesSounding)
{
    auto one = makeEngine (1);
    auto twelve = makeEngine (12);
    for (auto* e : { one.get(), twelve.get() })
    {
        e->knobs[Knob::volume] = 0.3f;
        e->noteOn (57); // slot 0 either way: the same voice, the same seed
    }
    // Panned or not, the power of both channels together is the same.
    auto level = [] (const Stereo& s) { return std::hypot (rms (s.left, 2400), rms (s.right, 2400)); };
    // Twelve voices in use cost √12 ≈ 3.46 of level even though only one voice sounds, so the gain
    // follows the layout and not the activity.
    EXPECT_NEAR (level (renderEngine (*one, 9600)) / level (renderEngine (*twelve, 9600)), std::sqrt (12.0), 1e-3);
}

TEST (EngineLevel, OutputGainSetting)
{
    auto quiet = makeEngine (1), loud = makeEngine (1);
    // 10^(-24/20) ≈ 0.0631. The ratio comes out equal to this linear gain only while volume 0.3
    // keeps the loud engine in the clip's linear range.
    quiet->settings.outputGain = 0.0630957f; // -24 dB
    for (auto* e : { quiet.get(), loud.get() })
    {
        e->knobs[Knob::volume] = 0.3f;
        e->noteOn (57);
    }
    EXPECT_NEAR (rms (renderEngine (*quiet, 9600).left, 2400) / rms (renderEngine (*loud, 9600).left, 2400), 0.0630957,
                 1e-4);
}

TEST (EngineLevel, SoftClip)
{
    struct Case
    {
        float in, out;
    };
    // Inputs up to 0.9 in size pass unchanged; 1 maps to 0.97616. Every output stays below the
    // largest float under 1, the curve is odd, and a NaN gives 0.
    const Case cases[] = { { 0.0f, 0.0f },        { 0.5f, 0.5f },         { 0.9f, 0.9f },
                           { -0.9f, -0.9f },      { 1.0f, 0.97616f },     { -1.0f, -0.97616f },
                           { 2.0f, 0.99999994f }, { 10.0f, 0.99999994f }, { -10.0f, -0.99999994f } };
    for (const auto& c : cases)
        EXPECT_NEAR (softClip (c.in), c.out, 2e-5f) << c.in;

    EXPECT_LT (softClip (1e30f), 1.0f);
    EXPECT_LT (softClip (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (softClip (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Checks monotonicity in steps of 0.01 from 0 to 20.
    for (float x = 0.0f; x < 20.0f; x += 0.01f)
        ASSERT_LE (softClip (x), softClip (x + 0.01f)) << x; // monotonic
}

TEST (EngineLevel, TheSoftClipBoundsEvenAnOverdrivenOutput)
{
    auto engine = makeEngine (12, 1);
    engine->knobs[Knob::volume] = 1.0f;
    engine->knobs[Knob::lpfPeak] = 1.0f;
    // 1.9953 is +6 dB (20·log10 1.9953 ≈ 6), on top of full volume, full peak and a twelve-note
    // chord.
    engine->settings.outputGain = 1.9953f;
    for (int n = 0; n < 12; ++n)
        engine->noteOn (36 + n);
    const auto out = renderEngine (*engine, 24000);
    float peak = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        peak = std::max ({ peak, std::fabs (out.left[i]), std::fabs (out.right[i]) });
        ASSERT_LT (std::fabs (out.left[i]), 1.0f);
        ASSERT_LT (std::fabs (out.right[i]), 1.0f);
    }
    EXPECT_GT (peak, 0.95f); // it really was driven into the clip
}

TEST (EngineLevel, ALongCallRendersAsConsecutiveSegments)
{
    auto whole = makeEngine (4), parts = makeEngine (4);
    for (auto* e : { whole.get(), parts.get() })
    {
        // With the trigger patched to a fast MG square, calls of 200 and of 64 samples both see
        // gate events.
        e->routing[Jack::kbdTrigIn] = (int8_t) Jack::mgSqOut; // gate events in every call
        e->knobs[Knob::mgFreq] = 1.0f;
        e->noteOn (50);
        e->noteOn (57);
    }
    std::vector<float> l1 (200), r1 (200), l2 (200), r2 (200);
    std::vector<GateEvent> events;
    for (int round = 0; round < 50; ++round)
    {
        whole->render (l1.data(), r1.data(), nullptr, 200);
        const std::vector<GateEvent> wholeEvents (whole->gateEvents, whole->gateEvents + whole->gateEventCount);
        events.clear();
        // 200 samples as 64 + 64 + 64 + 8. Each part's event offsets are shifted by its start, so
        // they can be compared with the single call's.
        for (int start = 0; start < 200; start += 64)
        {
            const int n = std::min (64, 200 - start);
            parts->render (l2.data() + start, r2.data() + start, nullptr, n);
            for (int e = 0; e < parts->gateEventCount; ++e)
            {
                events.push_back (parts->gateEvents[e]);
                events.back().sampleOffset += start;
            }
        }
        // 50 rounds of 200 samples must match bit for bit, and so must the event offsets and
        // directions.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE (sameBits (l1[(size_t) i], l2[(size_t) i]) && sameBits (r1[(size_t) i], r2[(size_t) i])) << i;
        ASSERT_EQ (wholeEvents.size(), events.size());
        for (size_t e = 0; e < events.size(); ++e)
        {
            EXPECT_EQ (wholeEvents[e].sampleOffset, events[e].sampleOffset);
            EXPECT_EQ (wholeEvents[e].isOn, events[e].isOn);
        }
    }
}

// ---- Gate events, bend, the patched trigger ---------------------------------------------------

TEST (EngineEvents, VoiceRateOffsetsBecomeHostOffsets)
{
    auto engine = makeEngine (1);
    engine->routing[Jack::kbdTrigIn] = (int8_t) Jack::mgSqOut;
    engine->voices[0].mgPhase = 0.1f;
    renderSegments (*engine, 1); // settles the trigger on the square's rising half

    // The square falls at voice sample 12; the gate opens one sample later, at 13: host sample 3.
    const float increment = (0.5f * 25.0f * 0.5f + 0.1f) / 192000.0f;
    // Starting 12.5 increments short of 0.5 puts the crossing between voice samples 12 and 13. The
    // host offset is the voice offset divided by the factor 4 with integer division: 13 / 4 = 3.
    engine->voices[0].mgPhase = 0.5f - 12.5f * increment;
    const auto events = renderEvents (*engine);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isOn);
    EXPECT_EQ (engine->voices[0].events[0].sampleOffset, 13);
    EXPECT_EQ (events[0].sampleOffset, 3);

    // A fast square: every event of the first voice, offsets divided by the factor, in order.
    engine->knobs[Knob::mgFreq] = 1.0f;
    // 400 calls check that the first voice's events pass through in order and in full, each offset
    // divided by 4.
    for (int s = 0; s < 400; ++s)
    {
        const auto ev = renderEvents (*engine);
        ASSERT_EQ ((int) ev.size(), engine->voices[0].eventCount);
        for (size_t e = 0; e < ev.size(); ++e)
        {
            EXPECT_EQ (ev[e].sampleOffset, engine->voices[0].events[e].sampleOffset / 4);
            EXPECT_EQ (ev[e].isOn, engine->voices[0].events[e].isOn);
        }
    }
}

TEST (EngineEvents, BendRangeBendsTheNote)
{
    struct Case
    {
        float bend;
        float range;
        double hz;
    };
    // The expected frequency is 440·2^(bend·range/12). Bend -1 with range 12 is one octave down
    // (220 Hz). Range 0 ignores the bend. Bend -0.5 with range 7 is 3.5 semitones down.
    const Case cases[] = { { -1.0f, 12.0f, 220.0 },
                           { 8191.0f / 8192.0f, 2.0f, 440.0 * std::pow (2.0, (8191.0 / 8192.0) * 2.0 / 12.0) },
                           { 0.5f, 0.0f, 440.0 },
                           { -0.5f, 7.0f, 440.0 * std::pow (2.0, -3.5 / 12.0) } };
    for (const auto& c : cases)
    {
        auto engine = makeEngine (1);
        engine->pitchBend = c.bend;
        engine->settings.bendRange = c.range;
        engine->noteOn (69);
        const auto events = renderEvents (*engine);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_NEAR (events[0].frequency, c.hz, c.hz * 1e-5) << c.bend << " " << c.range;

        // And what comes out of the speakers (the sawtooth's fundamental).
        std::vector<float> left = renderEngine (*engine, 48000).left;
        // The pitch is measured from sample 4800 on, within 2 cents of the expected frequency.
        EXPECT_NEAR (cents (zeroCrossingFrequency (left, hostRate, 4800), c.hz), 0.0, 2.0);
    }
}

TEST (EngineEvents, PatchedKeyboardTriggerPlaysTheFirstSlotWithNoKeyHeld)
{
    // Four voices at unison 2 give two slots. No key is pressed; only the patched trigger opens
    // gates.
    auto engine = makeEngine (4, 2);
    engine->routing[Jack::kbdTrigIn] = (int8_t) Jack::mgSqOut;
    engine->knobs[Knob::mgFreq] = 0.8f; // 16.1 Hz
    const auto out = renderEngine (*engine, 48000);
    EXPECT_GT (rms (out.left), 0.05);
    // Voices 2 to 7 are the second slot and the rest of the voice count; none of them wakes up or
    // builds up an envelope.
    for (int k = 2; k < 8; ++k)
    {
        EXPECT_FALSE (engine->voices[k].active);
        EXPECT_EQ (engine->voices[k].eg2Level, 0.0f);
    }
    // Both voices of the first slot play the trigger.
    int events[2] = {};
    // 200 calls (12800 samples, 0.27 s) at 16.1 Hz hold several square edges for each of the two
    // voices.
    for (int s = 0; s < 200; ++s)
    {
        renderSegments (*engine, 1);
        events[0] += engine->voices[0].eventCount;
        events[1] += engine->voices[1].eventCount;
    }
    EXPECT_GT (events[0], 2);
    EXPECT_GT (events[1], 2); // each voice follows its own MG
}

// ---- Feedback patches and long random runs ---------------------------------------------------

namespace
{
bool effectsAreFinite (const SynthEngine& engine)
{
    // Returns false at the first value that is not finite. It checks the listed delay lines'
    // buffers, then each of the first 20 vocoder bands' envelope and one filter state, so `bands`
    // must hold at least 20 entries.
    for (const auto* line : { &engine.delay.lineA, &engine.delay.lineB, &engine.reverb.delayLeft1,
                              &engine.reverb.delayRight2, &engine.reverb.modLeft, &engine.reverb.predelay })
        for (float x : line->buffer)
            if (! std::isfinite (x))
                return false;
    for (int b = 0; b < 20; ++b)
        if (! std::isfinite (engine.vocoder.bands[b].envelope)
            || ! std::isfinite (engine.vocoder.bands[b].synthesis[1].ic1eq))
            return false;
    return true;
}
} // namespace

TEST (EngineFeedback, SignalOutIntoExtSigScreamsButNeverPoisonsTheEffects)
{
    ScopedFlushDenormals flush;
    auto engine = makeEngine (1);
    engine->settings.filterRevision = 2;
    engine->knobs[Knob::volume] = 0.75f;
    engine->effects.delayOn = engine->effects.reverbOn = engine->effects.vocoderOn = true;
    engine->effects.vocoderMix = 0.5f;
    // The engine's own output feeds its external signal input, which makes a closed feedback loop.
    engine->routing[Jack::extSigIn] = (int8_t) Jack::signalOut;

    std::vector<float> input (48000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * (float) std::sin (0.05 * (double) i);

    engine->noteOn (48);
    const auto out = renderEngine (*engine, 48000, input.data());
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
        // Even while screaming, every sample stays finite and below full scale.
        ASSERT_LT (std::fabs (out.left[i]), 1.0f);
    }
    EXPECT_GT (rms (out.left, 24000), 0.3); // it screams
    EXPECT_TRUE (effectsAreFinite (*engine));

    // Unpatching and rendering one more second must leave an engine that still sounds (RMS above
    // 0.01 over the next 0.2 s) with finite effect state.
    engine->routing[Jack::extSigIn] = -1;
    renderEngine (*engine, 48000, input.data());
    const auto after = renderEngine (*engine, 9600, input.data());
    EXPECT_GT (rms (after.left), 0.01);
    EXPECT_TRUE (effectsAreFinite (*engine));
}

TEST (EngineFeedback, AnExternalSignalProcessorWhoseStateStopsBeingFiniteStartsAgain)
{
    // The input heard alone through the ESP's band-pass in the mixer, in both ways of rendering.
    for (const int width : { 0, 1 })
    {
        // Width 0 lets the engine choose its lanes; width 1 renders voice by voice.
        SCOPED_TRACE (width == 0 ? "lanes" : "voice by voice");
        ScopedFlushDenormals flush;
        auto engine = makeEngine (1);
        engine->laneWidth = width;
        // With both VCOs silenced, the mixer carries only the ESP band-pass of the input. The
        // ESP's frequency output drives the VCO1/2 CV, so the detector's state takes part too.
        engine->knobs[Knob::vco1Level] = engine->knobs[Knob::vco2Level] = 0.0f;
        engine->knobs[Knob::espLowcut] = 0.0f;  // 50 Hz
        engine->knobs[Knob::espHighcut] = 1.0f; // 5 kHz
        engine->routing[Jack::extSigIn] = (int8_t) Jack::espBpfOut;
        engine->routing[Jack::vco12CvIn] = (int8_t) Jack::espFvOut;

        std::vector<float> input (24000);
        // A 330 Hz sine at 0.3, inside the 50 Hz to 5 kHz band.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.3f * (float) std::sin (2.0 * 3.14159265358979 * 330.0 * (double) i / 48000.0);

        engine->noteOn (48);
        const double level = rms (renderEngine (*engine, 24000, input.data()).left, 12000);
        ASSERT_GT (level, 1.0e-3);

        // States as a sample that is no number leaves them; the next segment starts from rest.
        auto& esp = engine->voices[0].esp;
        esp.hp1State = std::numeric_limits<float>::quiet_NaN();
        esp.envelopeState = esp.detectedHz = std::numeric_limits<float>::infinity();
        // One 64-sample call is all the ESP gets to bring its states back to finite values.
        renderEngine (*engine, 64, input.data());
        EXPECT_TRUE (std::isfinite (esp.hp1State) && std::isfinite (esp.envelopeState)
                     && std::isfinite (esp.detectedHz));

        const auto after = renderEngine (*engine, 24000, input.data());
        // After 0.25 s more, its level over the last half must be within 10% of the level before
        // the states were poisoned.
        EXPECT_NEAR (rms (after.left, 12000) / level, 1.0, 0.1);
    }
}

TEST (EngineLanes, VoicesSideBySideGiveTheSameOutputBitForBit)
{
    // The width the engine picks, and every width the processor has, against voice by voice.
    for (const int width : { 0, 4, 8, 16 })
    {
        // Widths other than 0 are tested only where laneWidthAvailable reports them; the reference
        // engine always renders with width 1.
        if (! (width == 0 || laneWidthAvailable (width)))
            continue;
        SCOPED_TRACE (width);
        ScopedFlushDenormals flush;
        XorShift32 rng (777u);
        // The top 24 bits of the generator times 2^-24 give a float in [0, 1).
        auto uniform = [&rng]() { return (float) (rng.next() >> 8) * 5.9604645e-08f; };

        auto lanes = makeEngine (12, 1), single = makeEngine (12, 1);
        lanes->laneWidth = width;
        single->laneWidth = 1;
        std::vector<float> input (64);

        for (int round = 0; round < 12; ++round)
        {
            // A new patch: random knobs and cables, a revision, a few notes.
            std::vector<float> knobs (numKnobs);
            for (int k = 0; k < numKnobs; ++k)
                knobs[(size_t) k] = knobInfos[k].steps > 0 ? (float) (rng.next() % 4) : uniform();
            std::vector<int8_t> routing = unpatched();
            for (int c = 0; c < 4; ++c)
            {
                // A cable is kept only when it runs from an output jack to a non-output jack, so
                // each round patches up to four cables.
                int out = (int) (rng.next() % numJacks), in = (int) (rng.next() % numJacks);
                if (jackInfos[out].isOutput && ! jackInfos[in].isOutput)
                    routing[(size_t) in] = (int8_t) out;
            }
            const int revision = (int) (rng.next() % 2) + 1;
            const int unison = (int) (rng.next() % 4) + 1;
            for (auto* e : { lanes.get(), single.get() })
            {
                std::copy (knobs.begin(), knobs.end(), e->knobs);
                std::copy (routing.begin(), routing.end(), e->routing);
                e->settings.filterRevision = revision;
                e->settings.unison = unison;
                e->settings.analogDrift = 0.35f;
            }
            for (int n = 0; n < 5; ++n)
            {
                const int note = 36 + (int) (rng.next() % 48);
                // A note-on unless the draw is divisible by 3, so about two events in three are
                // note-ons.
                const bool on = rng.next() % 3 != 0;
                for (auto* e : { lanes.get(), single.get() })
                    on ? e->noteOn (note) : e->noteOff (note);
            }

            // 60 calls of 64 samples per round, with the same fresh random input in [-0.5, 0.5)
            // for both engines.
            for (int s = 0; s < 60; ++s)
            {
                for (auto& x : input)
                    x = uniform() - 0.5f;
                float la[64], ra[64], lb[64], rb[64];
                lanes->render (la, ra, input.data(), 64);
                single->render (lb, rb, input.data(), 64);
                for (int i = 0; i < 64; ++i)
                {
                    ASSERT_TRUE (sameBits (la[i], lb[i])) << "round " << round << " segment " << s << " sample " << i;
                    ASSERT_TRUE (sameBits (ra[i], rb[i])) << "round " << round << " segment " << s << " sample " << i;
                }
            }
        }
    }
}

TEST (EngineRandomRun, AMinuteOfRandomPlayingStaysFiniteAndBelowFullScale)
{
    ScopedFlushDenormals flush;
    XorShift32 rng (20240601u);
    auto uniform = [&rng]() { return (float) (rng.next() >> 8) * 5.9604645e-08f; };

    auto engine = makeEngine (6, 1);
    std::vector<float> input (64);
    float left[64], right[64];
    double sumSquares = 0.0;
    long rendered = 0;

    // Runs until 60·48000 = 2,880,000 samples, one minute at the host rate, have been rendered, in
    // calls of random length.
    for (int s = 0; rendered < 60L * 48000L; ++s)
    {
        // Each call draws one r. Divisibility by 5, 7, 997, 53, 211, 1499, 331 and 40009 sets how
        // often each kind of change happens, so note-ons come in about one call in five and a full
        // prepare in about one in 40009.
        const uint32_t r = rng.next();
        if (r % 5 == 0)
            engine->noteOn ((int) (rng.next() % 128));
        if (r % 7 == 0)
            engine->noteOff ((int) (rng.next() % 128));
        if (r % 997 == 0)
            engine->allNotesOff();
        if (r % 53 == 0)
        {
            const int k = (int) (rng.next() % numKnobs);
            engine->knobs[k] = knobInfos[k].steps > 0 ? (float) (rng.next() % 4) : uniform();
        }
        if (r % 211 == 0)
        {
            const int out = (int) (rng.next() % numJacks), in = (int) (rng.next() % numJacks);
            // As in the lane test, only an output-to-input cable is patched. About one time in
            // three, a random jack is also unpatched.
            if (jackInfos[out].isOutput && ! jackInfos[in].isOutput)
                engine->routing[in] = (int8_t) out;
            if (rng.next() % 3 == 0)
                engine->routing[rng.next() % numJacks] = -1;
        }
        if (r % 1499 == 0)
        {
            auto& st = engine->settings;
            st.voices = voiceCounts[rng.next() % 6];
            st.unison = (int) (rng.next() % 4) + 1;
            st.priority = (int) (rng.next() % 3);
            st.retrigger = rng.next() % 2 == 0;
            st.filterRevision = (int) (rng.next() % 2) + 1;
            st.analogDrift = uniform();
            st.bendRange = (float) (rng.next() % 13);
            st.detune = 50.0f * uniform();
            st.spread = uniform();
            st.mgSync = rng.next() % 2 == 0;
            auto& fx = engine->effects;
            fx.vocoderOn = rng.next() % 3 == 0;
            fx.delayOn = rng.next() % 2 == 0;
            fx.reverbOn = rng.next() % 2 == 0;
            fx.delayFeedback = 0.95f * uniform();
            fx.delayTimeBeats = delayBeats[rng.next() % 12];
            fx.reverbSize = uniform();
            fx.vocoderBands = vocoderBandCounts[rng.next() % 4];
        }
        if (r % 331 == 0)
            engine->pitchBend = 2.0f * uniform() - 1.0f;
        if (r % 40009 == 0)
            engine->prepare (hostRate, 4); // a device restart

        // Input is fed for calls 0 to 799, left out for 800 to 1599, and so on, alternating every
        // 800 calls.
        const bool withInput = (s / 800) % 2 == 0;
        if (withInput)
            for (int i = 0; i < 64; ++i)
                input[(size_t) i] = 0.8f * (float) std::sin (0.031 * (double) (s * 64 + i)) * uniform();

        // Call lengths run from 1 to 64 samples, never more than the 64-sample buffers.
        const int n = 1 + (int) (rng.next() % 64);
        engine->render (left, right, withInput ? input.data() : nullptr, n);
        rendered += n;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "segment " << s;
            ASSERT_LT (std::fabs (left[i]), 1.0f) << "segment " << s;
            ASSERT_LT (std::fabs (right[i]), 1.0f) << "segment " << s;
            sumSquares += (double) left[i] * left[i];
        }
        // At most 64 gate events may be reported for one call.
        ASSERT_LE (engine->gateEventCount, 64);
    }

    // Sums the squares of the left channel over the whole minute; a total above 1 shows that the
    // engine actually made sound.
    EXPECT_GT (sumSquares, 1.0); // it played
    EXPECT_TRUE (effectsAreFinite (*engine));
}
