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
std::string firstDifference (const Voice& a, const Voice& b)
{
    std::ostringstream why;
    auto check = [&why] (const char* name, float x, float y) {
        if (why.tellp() == 0 && ! sameBits (x, y))
            why << name << ": " << x << " vs " << y;
    };
    auto checkInt = [&why] (const char* name, long long x, long long y) {
        if (why.tellp() == 0 && x != y)
            why << name << ": " << x << " vs " << y;
    };

    for (int j = 0; j < numJacks; ++j)
        check (jackInfos[j].id, a.signals[j], b.signals[j]);
    checkInt ("eventCount", a.eventCount, b.eventCount);
    for (int e = 0; e < a.eventCount && e < b.eventCount; ++e)
    {
        checkInt ("event offset", a.events[e].sampleOffset, b.events[e].sampleOffset);
        checkInt ("event isOn", a.events[e].isOn, b.events[e].isOn);
        check ("event frequency", a.events[e].frequency, b.events[e].frequency);
    }
    checkInt ("ledMg", a.ledMg, b.ledMg);
    checkInt ("ledEspPeak", a.ledEspPeak, b.ledEspPeak);
    checkInt ("ledEspTrig", a.ledEspTrig, b.ledEspTrig);
    check ("ledEg", a.ledEg, b.ledEg);
    check ("vco1.phase", a.vco1.phase, b.vco1.phase);
    check ("vco1.increment", a.vco1.increment, b.vco1.increment);
    check ("vco2.phase", a.vco2.phase, b.vco2.phase);
    check ("vco2.increment", a.vco2.increment, b.vco2.increment);
    checkInt ("vco1NoiseRng", a.vco1NoiseRng, b.vco1NoiseRng);
    check ("vco1Pulse", a.vco1Pulse, b.vco1Pulse);
    checkInt ("noiseRng", a.noiseRng, b.noiseRng);
    for (int k = 0; k < 7; ++k)
        check ("pinkState", a.pinkState[k], b.pinkState[k]);
    check ("white", a.white, b.white);
    check ("pink", a.pink, b.pink);
    checkInt ("eg1Stage", a.eg1Stage, b.eg1Stage);
    check ("eg1Level", a.eg1Level, b.eg1Level);
    checkInt ("eg1DelayLeft", a.eg1DelayLeft == b.eg1DelayLeft, 1);
    checkInt ("eg2Stage", a.eg2Stage, b.eg2Stage);
    check ("eg2Level", a.eg2Level, b.eg2Level);
    checkInt ("eg2HoldLeft", a.eg2HoldLeft == b.eg2HoldLeft, 1);
    checkInt ("eg2GateOpen", a.eg2GateOpen, b.eg2GateOpen);
    check ("mgPhase", a.mgPhase, b.mgPhase);
    check ("mgTriangle", a.mgTriangle, b.mgTriangle);
    check ("mgSquare", a.mgSquare, b.mgSquare);
    check ("shHeld", a.shHeld, b.shHeld);
    checkInt ("shClockLow", a.shClockLow, b.shClockLow);
    for (auto pair : { &Voice::hpf, &Voice::lpf })
    {
        check ("filter s1", (a.*pair).s1, (b.*pair).s1);
        check ("filter s2", (a.*pair).s2, (b.*pair).s2);
        check ("filter solution", (a.*pair).solution, (b.*pair).solution);
        check ("filter lastOut", (a.*pair).lastOut, (b.*pair).lastOut);
    }
    const auto& x = a.esp;
    const auto& y = b.esp;
    check ("esp.hp1State", x.hp1State, y.hp1State);
    check ("esp.hp2State", x.hp2State, y.hp2State);
    check ("esp.lp1State", x.lp1State, y.lp1State);
    check ("esp.lp2State", x.lp2State, y.lp2State);
    check ("esp.hp1Coefficient", x.hp1Coefficient, y.hp1Coefficient);
    check ("esp.lp2Coefficient", x.lp2Coefficient, y.lp2Coefficient);
    check ("esp.envelopeState", x.envelopeState, y.envelopeState);
    checkInt ("esp.ringWrite", x.ringWrite, y.ringWrite);
    checkInt ("esp.decimationCount", x.decimationCount, y.decimationCount);
    checkInt ("esp.hopCount", x.hopCount, y.hopCount);
    check ("esp.decimationSum", x.decimationSum, y.decimationSum);
    check ("esp.detectedHz", x.detectedHz, y.detectedHz);
    check ("esp.fvState", x.fvState, y.fvState);
    checkInt ("esp.triggerOn", x.triggerOn, y.triggerOn);
    check ("esp.ampOut", x.ampOut, y.ampOut);
    check ("esp.bpfOut", x.bpfOut, y.bpfOut);
    check ("esp.envOut", x.envOut, y.envOut);
    check ("esp.fvOut", x.fvOut, y.fvOut);
    check ("esp.trigOut", x.trigOut, y.trigOut);
    check ("esp.inputPeak", x.inputPeak, y.inputPeak);
    checkInt ("esp.ring", std::memcmp (x.ring, y.ring, sizeof (x.ring)), 0);
    checkInt ("kbdTrigLow", a.kbdTrigLow, b.kbdTrigLow);
    checkInt ("eg1TrigLow", a.eg1TrigLow, b.eg1TrigLow);
    check ("dcIn", a.dcIn, b.dcIn);
    check ("dcOut", a.dcOut, b.dcOut);
    checkInt ("driftRng", a.driftRng, b.driftRng);
    check ("driftLowpass1", a.driftLowpass1, b.driftLowpass1);
    check ("driftLowpass2", a.driftLowpass2, b.driftLowpass2);
    check ("pitchGlide", a.pitchGlide, b.pitchGlide);
    checkInt ("retrigger", a.retrigger, b.retrigger);
    checkInt ("active", a.active, b.active);
    checkInt ("prevGate", a.prevGate, b.prevGate);
    checkInt ("prevEg1Trigger", a.prevEg1Trigger, b.prevEg1Trigger);
    checkInt ("gateOnPending", a.gateOnPending, b.gateOnPending);
    checkInt ("renderedGate", a.renderedGate, b.renderedGate);
    return why.str();
}

struct Fuzz
{
    XorShift32 rng;
    explicit Fuzz (uint32_t seed) : rng (seed) {}
    float unit() { return (float) (rng.next() >> 8) * 5.9604645e-08f; }
    float range (float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below (int n) { return (int) (rng.next() % (uint32_t) n); }
    bool chance (int percent) { return below (100) < percent; }
};

void randomKnobs (Fuzz& f, std::vector<float>& knobs)
{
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
    knobs[Knob::eg1Delay] = f.chance (30) ? f.range (0.0f, 0.15f) : 0.0f;
    knobs[Knob::eg2Hold] = f.chance (30) ? f.range (0.0f, 0.12f) : 0.0f;
}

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
    if (f.chance (25))
        routing[Jack::vco12CvIn] = (int8_t) Jack::espFvOut; // the pitch follower runs

    // Make some output audible, so that a difference anywhere reaches the mix at once.
    static const int audible[] = { Jack::extSigIn, Jack::lpfCutIn, Jack::gainIn, Jack::totalIn };
    int source;
    do
        source = f.below (numJacks);
    while (! jackInfos[source].isOutput);
    if (f.chance (70))
        routing[(size_t) audible[f.below (4)]] = (int8_t) source;
}

void runScenario (uint32_t seed, int maxLanes, int rounds)
{
    Fuzz f (seed);
    for (int round = 0; round < rounds; ++round)
    {
        const int lanes = 1 + round % maxLanes;
        const float rate = f.chance (50) ? 192000.0f : 384000.0f;

        std::vector<std::unique_ptr<Voice>> laneVoices, refVoices;
        std::vector<Voice*> lanePtrs;
        for (int l = 0; l < lanes; ++l)
        {
            laneVoices.push_back (std::make_unique<Voice>());
            laneVoices.back()->prepare (rate, 1000u + (uint32_t) (l * 7919 + round));
            laneVoices.back()->detune = f.chance (50) ? f.range (-0.02f, 0.02f) : 0.0f;
            laneVoices.back()->panLeft = f.range (0.0f, 1.4f);
            laneVoices.back()->panRight = f.range (0.0f, 1.4f);
            refVoices.push_back (std::make_unique<Voice> (*laneVoices.back()));
            lanePtrs.push_back (laneVoices.back().get());
        }

        std::vector<float> knobs = defaultKnobs();
        std::vector<int8_t> routing = unpatched();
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
            const float bend = f.chance (70) ? 0.0f : f.range (-12.0f, 12.0f);

            // The engine's note handling, the same for both sets.
            for (int l = 0; l < lanes; ++l)
            {
                const int action = f.below (6);
                const int note = f.below (128);
                for (auto* v : { laneVoices[(size_t) l].get(), refVoices[(size_t) l].get() })
                {
                    if (action <= 1)
                    {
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

            const int lengths[] = { 0, 1, 3, 64, 256, 512, 512 };
            const int n = lengths[f.below (7)];
            std::vector<float> input ((size_t) n);
            const bool withInput = f.chance (60);
            const float freq = f.range (80.0f, 900.0f), amp = f.range (0.0f, 1.5f);
            for (int i = 0; i < n; ++i)
                input[(size_t) i] = f.chance (95) ? amp * std::sin (6.2831853f * freq * (float) (block * 512 + i) / rate)
                                                  : f.range (-2.0f, 2.0f);

            std::vector<float> la ((size_t) n + 1, 0.25f), ra ((size_t) n + 1, -0.5f), lb = la, rb = ra;
            Voice::renderLanes (lanePtrs.data(), lanes, la.data(), ra.data(), withInput ? input.data() : nullptr, n,
                                knobs.data(), routing.data(), settings, bend);
            for (int l = 0; l < lanes; ++l)
                refVoices[(size_t) l]->render (lb.data(), rb.data(), withInput ? input.data() : nullptr, n, knobs.data(),
                                               routing.data(), settings, bend);

            for (int i = 0; i <= n; ++i)
            {
                ASSERT_TRUE (sameBits (la[(size_t) i], lb[(size_t) i]))
                    << "seed " << seed << " round " << round << " block " << block << " lanes " << lanes << " sample " << i
                    << ": " << la[(size_t) i] << " vs " << lb[(size_t) i];
                ASSERT_TRUE (sameBits (ra[(size_t) i], rb[(size_t) i])) << "round " << round << " block " << block;
            }
            for (int l = 0; l < lanes; ++l)
            {
                const std::string why = firstDifference (*laneVoices[(size_t) l], *refVoices[(size_t) l]);
                ASSERT_TRUE (why.empty()) << "seed " << seed << " round " << round << " block " << block << " lane " << l
                                          << " of " << lanes << ": " << why;
            }
        }
    }
}
} // namespace

TEST (VoiceLanes, MatchTheScalarVoiceBitForBit)
{
    ScopedFlushDenormals flush;
    runScenario (4242u, 4, 240);
}

TEST (VoiceLanes, MatchTheScalarVoiceWithDenormalsToo)
{
    runScenario (99u, 4, 40);
}
