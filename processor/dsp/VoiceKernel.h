#pragma once
// The voice's per-sample path, written once over a lane type L (Lanes.h): ScalarLanes renders one
// voice, SimdLanes<A> renders one voice per lane of instruction set A. Every lane performs the
// operations of the single voice in the same order, so all widths give the same bits.
//
// The road of a render: renderVoicesIn picks the filter revision and runs renderVoiceKernel, which
// loads the voices' states into lanes (loadVoiceLanes), lets a resting ESP sleep (settleEsp), runs
// the samples and stores the lanes back (storeVoiceLanes). Two voice groups of different widths
// that render together (nine to twelve voices on AVX2) run renderTwoGroupKernel instead, their
// chains in one sample loop (renderFilterChains).
//
// The stages of a sample, in order: frontStages runs keyboardStage (portamento and the keyboard's
// jacks), voiceGateStage (the voice gate and EG1's trigger), modulationStage (gateEdgeStage, then
// envelopeStage for the MG and the envelopes, then noiseStage), patchModulationStage (the S&H and
// the modulation VCA), espStage, pitchStage (with gateOnEventStage after it), oscillatorStage,
// mixerStage and cutoffStage; then the filters, highPassStage and lowPassStage, and outputStage
// (the voice VCA, the DC blocker, the volume and the mix). A stage reads an input jack by name
// through inputSignal or triggerInput: the cable's source where the routing has one, else the
// input's normalled source (jackNormals in SynthTables.h).
//
// The schedule: where no input reads the voices' output, FilterChain runs each sample's front
// stages and high-pass beside the sample before's low-pass, which halves the longest chain of
// dependent arithmetic (ChainFilters: voices in lanes in two vectors, one voice with both filters
// in one SSE vector). Where an input reads the output (outputFedBack), that output must be
// complete before the next sample starts, so each sample runs to its end alone; one voice then
// runs renderVoiceAlone, which filters through VoiceFilter::process of hpf and lpf, as it does
// when its filters are not in the chain's form (Voice::filtersChained).
//
// What rarely happens and differs from voice to voice (gate and trigger edges, gate events, the
// double-precision EG1 delay and EG2 hold countdowns, the pitch follower's frames) runs lane by
// lane through forEachLane. The per-render quantities come from Voice::setupRender; unused lanes
// repeat the first voice and are never written back.
//
// Only templates keyed on L live here, so a translation unit built for a wider instruction set
// emits nothing that the baseline code could pick up in its place.

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>

#include "Voice.h"

// The entry points, one per instruction set, each built in its own file with its own target
// options: `count` voices that canShareLanes, after their setupRender, in groups of its width.
void renderVoicesScalar (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept;
void renderVoicesSse2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept;
void renderVoicesAvx2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept;
void renderVoicesAvx512 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept;

// The filters' state in lanes; one voice keeps its filters whole, with their mode and revision.
template <class L>
using LaneFilter = std::conditional_t<L::width == 1, VoiceFilter, FilterLanes<L>>;

// The voices' states in lanes while a render runs, with their flags as masks, their stage numbers
// as floats, and the double-precision countdowns and the event counts lane by lane.
template <class L>
struct VoiceLaneState
{
    using F = typename L::F;
    using M = typename L::M;
    static constexpr int width = L::width;

    Voice* const* voices = nullptr;
    int count = 0;

    VoicePathLanes<L> v;
    ModulationLanes<L> md;
    LaneFilter<L> hpf, lpf;
    EspLanes<L> esp;

    M used, gate, retrigger, holding;
    bool retriggerPending = false;
    M kbdTrigLow, eg1TrigLow, prevGate, prevTrigger, gateOnPending, eg2Open, shClockLow, espTrigger;
    F eg1Stage, eg2Stage, espCount, espDecimation;
    F kbdTrigLevel; // "kbd_trig_out": 0 while the keyboard gate is on
    // The last cutoff exponents and their cutoffs in Hz: an exponent that has not changed in any
    // lane keeps its cutoff without another exp2 (a NaN exponent never matches).
    F hpfExponent = F (std::numeric_limits<float>::quiet_NaN()), hpfHz = F (0.0f);
    F lpfExponent = F (std::numeric_limits<float>::quiet_NaN()), lpfHz = F (0.0f);
    bool espResting = false;

    double delayLeft[(std::size_t) width] {}, holdLeft[(std::size_t) width] {};
    int eventCount[(std::size_t) width] {};
};

// What a render derives from the first voice's VoiceRenderSetup, as lane values.
template <class L>
struct VoiceLaneSetup
{
    using F = typename L::F;

    const VoiceRenderSetup& r;
    const ModulationParameters& mp;
    const float* input; // the engine's audio input at the voice rate, or null
    float rate;
    F rateLanes;
    F glide, wheel, mswLevel;
    F mgIncrement, mgRise;
    F eg1AttackStep, eg1ReleaseStep, eg2AttackStep, eg2DecayStep, eg2ReleaseStep, eg2Sustain;
    F triggeredStage; // EG1's stage when it is triggered: the delay, or the attack at once
    EspLaneCoefficients<F> espK;
    bool fvEnabled;
    F fmMgDepth, fmEg1Depth, drift, m1, m2, frequencyLimit;
    F level1, level2, hissGain, pw;
    F hpfModMg, hpfBase, hpfModEg2, lpfModMg, lpfBase, lpfModEg2;
    F hpKPeak, lpKPeak;
    F outputGain;
    int wave1, wave2;

    VoiceLaneSetup (const Voice& first, const float* audioInput) noexcept
        : r (first.setup), mp (r.mod), input (audioInput), rate (first.voiceRate), rateLanes (rate), glide (r.glide),
          wheel (r.wheel), mswLevel (r.mswLevel), mgIncrement (mp.mgIncrement), mgRise (mp.mgRise),
          eg1AttackStep (mp.eg1AttackStep), eg1ReleaseStep (mp.eg1ReleaseStep), eg2AttackStep (mp.eg2AttackStep),
          eg2DecayStep (mp.eg2DecayStep), eg2ReleaseStep (mp.eg2ReleaseStep), eg2Sustain (mp.eg2Sustain),
          triggeredStage ((float) (mp.eg1DelaySeconds > 0.0001f ? Eg1Stage::Delay : Eg1Stage::Attack)), espK (r.esp),
          fvEnabled (first.esp.fvEnabled), fmMgDepth (r.fmMgDepth), fmEg1Depth (r.fmEg1Depth), drift (r.drift),
          m1 (r.m1), m2 (r.m2), frequencyLimit (r.frequencyLimit), level1 (r.level1), level2 (r.level2),
          hissGain (r.hissGain), pw (r.pw), hpfModMg (r.hpfModMg), hpfBase (r.hpfBase), hpfModEg2 (r.hpfModEg2),
          lpfModMg (r.lpfModMg), lpfBase (r.lpfBase), lpfModEg2 (r.lpfModEg2),
          hpKPeak ((first.hpf.revision == 1 ? filterFeedback<true> : filterFeedback<false>) *r.hpfPeak),
          lpKPeak ((first.lpf.revision == 1 ? filterFeedback<true> : filterFeedback<false>) *r.lpfPeak),
          outputGain (r.outputGain), wave1 (r.wave1), wave2 (r.wave2)
    {
    }
};

// A lane flag (an int 0 or 1) as a mask, and back.
template <class L>
inline typename L::M maskOfFlag (typename L::I x) noexcept
{
    return toFloat (x) == typename L::F (1.0f);
}
template <class L>
inline typename L::I flagOfMask (typename L::M m) noexcept
{
    using F = typename L::F;
    return truncateToInt (pick (m, F (1.0f), F (0.0f)));
}

// A patched input's source, bounded.
template <class L>
MORVANE_LANES_INLINE inline typename L::F readPatch (const VoiceLaneState<L>& s, int source) noexcept
{
    return boundPatchSignal (s.v.signals[source]);
}

// ---- Reading the inputs ----------------------------------------------------------------------------

template <int jack, class L>
MORVANE_LANES_INLINE inline typename L::F inputSignal (const VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                       int i) noexcept;

// A normalled source (jackNormals) in sample i: the constant, the envelope level, the audio input,
// the other input jack, or the output jack's slot as this sample has written it.
template <int source, class L>
MORVANE_LANES_INLINE inline typename L::F normalSignal (const VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                        int i) noexcept
{
    using F = typename L::F;
    static_assert (source != Normal::none && source != Normal::keyboardGate && source != Normal::voiceGate,
                   "a signal input's normalled source is a signal");
    if constexpr (source == Normal::zero)
        return F (0.0f);
    else if constexpr (source == Normal::one)
        return F (1.0f);
    else if constexpr (source == Normal::eg1)
        return s.md.eg1Level;
    else if constexpr (source == Normal::eg2)
        return s.md.eg2Level;
    else if constexpr (source == Normal::audioInput)
        return k.input != nullptr ? F (k.input[i]) : F (0.0f);
    else if constexpr (normalSource (source) != Normal::none)
        return inputSignal<source> (s, k, i);
    else
        return s.v.signals[source];
}

// What input jack `jack` hears in sample i: its cable's source, bounded, or its normalled source.
template <int jack, class L>
MORVANE_LANES_INLINE inline typename L::F inputSignal (const VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                       int i) noexcept
{
    return k.r.patched (jack) ? readPatch (s, k.r.sources[jack]) : normalSignal<normalSource (jack), L> (s, k, i);
}

// The voice gate and EG1's trigger of a sample.
template <class L>
struct VoiceGates
{
    typename L::M gate, trigger;
};

// What trigger input `jack` switches: a patched input through its Schmitt trigger (whose state is
// `low`), else its normalled gate, the keyboard's or the voice gate so far.
template <int jack, class L>
MORVANE_LANES_INLINE inline typename L::M triggerInput (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                        typename L::M& low, const VoiceGates<L>& gates) noexcept
{
    constexpr int source = normalSource (jack);
    static_assert (source == Normal::keyboardGate || source == Normal::voiceGate, "a trigger input's normal is a gate");
    if (k.r.patched (jack))
    {
        low = schmittLow (low, readPatch (s, k.r.sources[jack]));
        return low;
    }
    return source == Normal::keyboardGate ? s.gate : gates.gate;
}

// ---- Loading and storing the lanes --------------------------------------------------------------

// The ESP's five output jacks, from its lane state.
template <class L>
MORVANE_LANES_INLINE inline void writeEspJacks (VoiceLaneState<L>& s, const EspLanes<L>& esp) noexcept
{
    auto* const sig = s.v.signals;
    sig[Jack::espAmpOut] = esp.ampOut;
    sig[Jack::espBpfOut] = esp.bpfOut;
    sig[Jack::espFvOut] = esp.fvOut;
    sig[Jack::espEnvOut] = esp.envOut;
    sig[Jack::espTrigOut] = esp.trigOut;
}

// The ESP runs only while something listens to it or feeds it, or while one more sample would
// still change its state (then every sample of the render would).
template <class L>
inline void settleEsp (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, int numSamples) noexcept
{
    using F = typename L::F;
    s.espResting = ! k.r.espListened && ! k.r.patched (Jack::espIn) && k.input == nullptr;
    if (! s.espResting)
        return;
    EspLanes<L> next = s.esp;
    auto trigger = s.espTrigger;
    espFilterStep (next, F (0.0f), k.espK);
    espOutputStep (next, trigger, k.espK);
    next.triggerOn = flagOfMask<L> (trigger);
    s.espResting = std::memcmp (&next, &s.esp, sizeof (s.esp)) == 0;
    if (s.espResting && numSamples > 0)
        writeEspJacks (s, s.esp);
}

// `count` voices (up to the width) into the lanes; unused lanes repeat the first voice.
template <class L>
inline void loadVoiceLanes (VoiceLaneState<L>& s, Voice* const* voices, int count) noexcept
{
    using F = typename L::F;
    constexpr int width = L::width;
    s.voices = voices;
    s.count = count;

    const VoicePathLanes<ScalarLanes>* paths[(std::size_t) width] {};
    const ModulationLanes<ScalarLanes>* mods[(std::size_t) width] {};
    const FilterLanes<ScalarLanes>* hps[(std::size_t) width] {};
    const FilterLanes<ScalarLanes>* lps[(std::size_t) width] {};
    const EspLanes<ScalarLanes>* esps[(std::size_t) width] {};
    LaneArray<F> usedLanes (F (0.0f)), gateLanes (F (0.0f)), retriggerLanes (F (0.0f)), holdLanes (F (0.0f));
    for (int l = 0; l < count; ++l)
    {
        const Voice& x = *voices[l];
        paths[l] = &x;
        mods[l] = &x;
        hps[l] = &x.hpf;
        lps[l] = &x.lpf;
        esps[l] = &x.esp;
        usedLanes[l] = 1.0f;
        gateLanes[l] = x.gate ? 1.0f : 0.0f;
        retriggerLanes[l] = x.retrigger ? 1.0f : 0.0f;
        holdLanes[l] = x.eg2HoldLeft > 0.0 ? 1.0f : 0.0f;
        s.delayLeft[l] = x.eg1DelayLeft;
        s.holdLeft[l] = x.eg2HoldLeft;
        s.eventCount[l] = 0;
    }
    gatherLanes (s.v, paths, count);
    gatherLanes (s.md, mods, count);
    if constexpr (width == 1)
    {
        s.hpf = voices[0]->hpf;
        s.lpf = voices[0]->lpf;
    }
    else
    {
        gatherLanes (s.hpf, hps, count);
        gatherLanes (s.lpf, lps, count);
    }
    gatherLanes (s.esp, esps, count);

    s.used = usedLanes.get() == F (1.0f);
    s.gate = gateLanes.get() == F (1.0f);
    s.retrigger = retriggerLanes.get() == F (1.0f);
    s.holding = holdLanes.get() == F (1.0f);
    s.retriggerPending = anyLane (s.retrigger && s.used);
    s.kbdTrigLevel = pick (s.gate, F (0.0f), F (1.0f));

    s.kbdTrigLow = maskOfFlag<L> (s.v.kbdTrigLow);
    s.eg1TrigLow = maskOfFlag<L> (s.v.eg1TrigLow);
    s.prevGate = maskOfFlag<L> (s.v.prevGate);
    s.prevTrigger = maskOfFlag<L> (s.v.prevEg1Trigger);
    s.gateOnPending = maskOfFlag<L> (s.v.gateOnPending);
    s.eg2Open = maskOfFlag<L> (s.md.eg2GateOpen);
    s.shClockLow = maskOfFlag<L> (s.md.shClockLow);
    s.espTrigger = maskOfFlag<L> (s.esp.triggerOn);
    s.eg1Stage = toFloat (s.md.eg1Stage);
    s.eg2Stage = toFloat (s.md.eg2Stage);
    s.espCount = toFloat (s.esp.decimationCount);
    s.espDecimation = toFloat (s.esp.decimation);
}

// The flags and stage numbers back into their lane states.
template <class L>
inline void settleFlags (VoiceLaneState<L>& s) noexcept
{
    s.v.kbdTrigLow = flagOfMask<L> (s.kbdTrigLow);
    s.v.eg1TrigLow = flagOfMask<L> (s.eg1TrigLow);
    s.v.prevGate = flagOfMask<L> (s.prevGate);
    s.v.prevEg1Trigger = flagOfMask<L> (s.prevTrigger);
    s.v.gateOnPending = flagOfMask<L> (s.gateOnPending);
    s.md.eg2GateOpen = flagOfMask<L> (s.eg2Open);
    s.md.shClockLow = flagOfMask<L> (s.shClockLow);
    s.esp.triggerOn = flagOfMask<L> (s.espTrigger);
    s.md.eg1Stage = truncateToInt (s.eg1Stage);
    s.md.eg2Stage = truncateToInt (s.eg2Stage);
    s.esp.decimationCount = truncateToInt (s.espCount);
}

// The lanes back into the voices.
template <class L>
inline void storeVoiceLanes (VoiceLaneState<L>& s, int numSamples) noexcept
{
    constexpr int width = L::width;
    settleFlags (s);

    VoicePathLanes<ScalarLanes>* paths[(std::size_t) width];
    ModulationLanes<ScalarLanes>* mods[(std::size_t) width];
    FilterLanes<ScalarLanes>* hps[(std::size_t) width];
    FilterLanes<ScalarLanes>* lps[(std::size_t) width];
    EspLanes<ScalarLanes>* esps[(std::size_t) width];
    for (int l = 0; l < s.count; ++l)
    {
        Voice& x = *s.voices[l];
        paths[l] = &x;
        mods[l] = &x;
        hps[l] = &x.hpf;
        lps[l] = &x.lpf;
        esps[l] = &x.esp;
        x.eg1DelayLeft = s.delayLeft[l];
        x.eg2HoldLeft = s.holdLeft[l];
        x.eventCount = s.eventCount[l];
        if (numSamples > 0)
            x.retrigger = false;
    }
    scatterLanes (s.v, paths, s.count);
    scatterLanes (s.md, mods, s.count);
    if constexpr (width == 1)
    {
        s.voices[0]->hpf = s.hpf;
        s.voices[0]->lpf = s.lpf;
    }
    else
    {
        scatterLanes (s.hpf, hps, s.count);
        scatterLanes (s.lpf, lps, s.count);
    }
    scatterLanes (s.esp, esps, s.count);
}

// ---- The stages of a sample -----------------------------------------------------------------------

// Portamento, the keyboard CV and trigger, the wheel and the momentary switch.
template <class L>
MORVANE_LANES_INLINE inline void keyboardStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k) noexcept
{
    using F = typename L::F;
    auto& v = s.v;
    v.pitchGlide = (v.pitchTarget - v.pitchGlide) * k.glide + v.pitchGlide;
    v.signals[Jack::kbdCvOut] = F (0.2f) * v.pitchGlide;
    v.signals[Jack::kbdTrigOut] = s.kbdTrigLevel;
    v.signals[Jack::wheelOut] = k.wheel;
    v.signals[Jack::mswOut] = k.mswLevel;
}

// The voice gate: what "kbd_trig_in" switches, dropped once by a retrigger. The EG1 trigger: what
// "eg1_trig_in" switches.
template <class L>
MORVANE_LANES_INLINE inline VoiceGates<L> voiceGateStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k) noexcept
{
    using M = typename L::M;
    VoiceGates<L> gates { s.gate, s.gate };
    gates.gate = triggerInput<Jack::kbdTrigIn> (s, k, s.kbdTrigLow, gates);
    if (s.retriggerPending)
    {
        gates.gate = gates.gate && ! s.retrigger;
        s.retrigger = M (false);
        s.retriggerPending = false;
    }
    gates.trigger = triggerInput<Jack::eg1TrigIn> (s, k, s.eg1TrigLow, gates);
    return gates;
}

// Gate and trigger edges of sample i: EG2 and EG1 start or release, the countdowns start, a gate
// off is logged (a gate on waits for VCO 1's frequency).
template <class L>
MORVANE_LANES_INLINE inline void gateEdgeStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, VoiceGates<L> gates,
                                                int i) noexcept
{
    using F = typename L::F;
    using M = typename L::M;
    const M g = gates.gate, e = gates.trigger;
    const M gateEdge = differs (g, s.prevGate);
    const M triggerEdge = differs (e, s.prevTrigger);
    if (anyLane ((gateEdge || triggerEdge) && s.used))
    {
        const F one (1.0f), zero (0.0f);
        const M gateOn = gateEdge && g, gateOff = gateEdge && ! g;
        const M triggerOn = triggerEdge && e, triggerOff = triggerEdge && ! e;
        s.eg2Open = (s.eg2Open || gateOn) && ! gateOff;
        s.eg2Stage = pick (gateOn, F ((float) Eg2Stage::Attack), s.eg2Stage);
        s.gateOnPending = s.gateOnPending || gateOn;
        s.eg1Stage = pick (triggerOn, k.triggeredStage,
                           pick (triggerOff && ! (s.eg1Stage == F ((float) Eg1Stage::Idle)),
                                 F ((float) Eg1Stage::Release), s.eg1Stage));

        LaneArray<F> hold (pick (s.holding, one, zero));
        forEachLane (gateOn, s.count,
                     [&] (int l)
                     {
            s.holdLeft[l] = k.mp.eg2HoldSeconds;
            hold[l] = s.holdLeft[l] > 0.0 ? 1.0f : 0.0f;
        });
        s.holding = hold.get() == one;
        forEachLane (gateOff, s.count,
                     [&] (int l)
                     {
            if (s.eventCount[l] < maxGateEvents)
                s.voices[l]->events[s.eventCount[l]++] = { i, false, 0.0f };
        });
        forEachLane (triggerOn, s.count, [&] (int l) { s.delayLeft[l] = k.mp.eg1DelaySeconds; });
    }
    s.prevGate = g;
    s.prevTrigger = e;
}

// The MG and the two envelopes, with EG1's delay and EG2's hold counted down lane by lane, and
// their jacks.
template <class L>
MORVANE_LANES_INLINE inline void envelopeStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k) noexcept
{
    using F = typename L::F;
    using M = typename L::M;
    const F one (1.0f), zero (0.0f);
    auto& md = s.md;
    mgStep (md.mgPhase, md.mgTriangle, md.mgSquare, k.mgIncrement, k.mgRise);
    const M inDelay = s.eg1Stage == F ((float) Eg1Stage::Delay);
    eg1Step (s.eg1Stage, md.eg1Level, k.eg1AttackStep, k.eg1ReleaseStep);
    if (anyLane (inDelay && s.used))
    {
        LaneArray<F> stage (s.eg1Stage);
        forEachLane (inDelay, s.count,
                     [&] (int l)
                     {
            s.delayLeft[l] -= k.mp.secondsPerSample;
            if (! (s.delayLeft[l] > 0.0))
                stage[l] = (float) Eg1Stage::Attack; // the level moves from the next sample on
        });
        s.eg1Stage = stage.get();
    }
    if (anyLane (s.holding))
    {
        LaneArray<F> hold (zero);
        forEachLane (s.holding, s.count,
                     [&] (int l)
                     {
            s.holdLeft[l] -= k.mp.secondsPerSample;
            hold[l] = s.holdLeft[l] > 0.0 ? 1.0f : 0.0f;
        });
        s.holding = hold.get() == one;
    }
    eg2Step (s.eg2Stage, md.eg2Level, s.eg2Open, s.holding, k.eg2AttackStep, k.eg2DecayStep, k.eg2Sustain,
             k.eg2ReleaseStep);

    F* const sig = s.v.signals;
    sig[Jack::mgTriOut] = md.mgTriangle * F (0.5f);
    sig[Jack::mgSqOut] = pick (md.mgSquare > zero, one, zero);
    sig[Jack::eg1Out] = md.eg1Level;
    sig[Jack::eg1RevOut] = one - md.eg1Level;
    sig[Jack::eg2RevOut] = negate (md.eg2Level);
}

// White and pink noise and their jacks.
template <class L>
MORVANE_LANES_INLINE inline void noiseStage (VoiceLaneState<L>& s) noexcept
{
    using F = typename L::F;
    auto& md = s.md;
    noiseStep (md.noiseRng, md.pinkState, md.white, md.pink);
    s.v.signals[Jack::whiteOut] = md.white * F (0.5f);
    s.v.signals[Jack::pinkOut] = md.pink * F (0.8f);
}

// The sample and hold with its clock and input (1 and 0 unpatched: it never samples).
template <class L>
MORVANE_LANES_INLINE inline void sampleAndHoldStage (VoiceLaneState<L>& s, typename L::F clock,
                                                     typename L::F input) noexcept
{
    sampleAndHoldStep (s.md.shHeld, s.shClockLow, clock, input);
    s.v.signals[Jack::shOut] = s.md.shHeld;
}

// The S&H and the modulation VCA, each from its inputs.
template <class L>
MORVANE_LANES_INLINE inline void patchModulationStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, int i) noexcept
{
    sampleAndHoldStage (s, inputSignal<Jack::shClockIn> (s, k, i), inputSignal<Jack::shIn> (s, k, i));
    const auto control = inputSignal<Jack::vcaCtrlIn> (s, k, i);
    s.v.signals[Jack::vcaOut] = clampLanes (control, 0.0f, 1.2f) * inputSignal<Jack::vcaIn> (s, k, i);
}

// The external signal processor, with the pitch follower's frames lane by lane.
template <class L>
MORVANE_LANES_INLINE inline void espStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, int i) noexcept
{
    using F = typename L::F;
    using M = typename L::M;
    if (s.espResting)
        return;
    const F one (1.0f);
    auto& esp = s.esp;
    espFilterStep (esp, inputSignal<Jack::espIn> (s, k, i), k.espK);
    if (k.fvEnabled)
    {
        esp.decimationSum = esp.decimationSum + esp.bpfOut;
        s.espCount = s.espCount + one;
        const M frames = s.espCount >= s.espDecimation;
        if (anyLane (frames && s.used))
        {
            LaneArray<F> sum (esp.decimationSum), hz (esp.detectedHz), env (esp.envelopeState), n (s.espCount);
            forEachLane (frames, s.count,
                         [&] (int l)
                         {
                hz[l] = s.voices[l]->esp.endFrame (sum[l], env[l], hz[l], k.rate);
                sum[l] = 0.0f;
                n[l] = 0.0f;
            });
            esp.decimationSum = sum.get();
            esp.detectedHz = hz.get();
            s.espCount = n.get();
        }
    }
    espOutputStep (esp, s.espTrigger, k.espK);
    writeEspJacks (s, esp);
}

// The pitch: linear CVs, exponential FM and drift, both oscillator increments; gives VCO 1's
// frequency before the limit.
template <class L>
MORVANE_LANES_INLINE inline typename L::F pitchStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                      typename L::F total, int i) noexcept
{
    using F = typename L::F;
    const F zero (0.0f);
    auto& v = s.v;
    const F cv1 = inputSignal<Jack::vco12CvIn> (s, k, i);
    const F cv2 = inputSignal<Jack::vco2CvIn> (s, k, i);
    const F fm = inputSignal<Jack::freqIn> (s, k, i) * k.fmEg1Depth + total * k.fmMgDepth;

    const auto d1 = xorShift (v.driftRng);
    const auto d2 = xorShift (d1);
    v.driftRng = d2;
    const F y1 = onePoleStep (v.driftLowpass1, toFloat (d1) * F (2.7939677e-9f), v.driftCoefficient1);
    const F y2 = onePoleStep (v.driftLowpass2, toFloat (d2) * F (2.7939677e-9f), v.driftCoefficient2);
    const F e1 = clampLanes ((v.driftOffset1 * F (0.003f) + y1 * F (0.01f)) * k.drift + fm + v.detune, -126.0f, 126.0f);
    const F e2 = clampLanes ((y2 * F (0.01f) + v.driftOffset2 * F (0.004f)) * k.drift + fm + v.detune, -126.0f, 126.0f);
    const F f1 = exp2Poly (e1) * (greater (cv1 * F (163.516f), zero) * k.m1);
    const F f2 = exp2Poly (e2) * (greater (cv2 * F (163.516f), zero) * k.m2);
    v.vco1.increment = clampLanes (lesser (k.frequencyLimit, f1) / k.rateLanes, 0.0f, 0.45f);
    v.vco2.increment = clampLanes (lesser (k.frequencyLimit, f2) / k.rateLanes, 0.0f, 0.45f);
    return f1;
}

// The gate-on event of sample i, with VCO 1's frequency f1 before the limit (kept finite: a
// product that overflows logs the largest float).
template <class L>
MORVANE_LANES_INLINE inline void gateOnEventStage (VoiceLaneState<L>& s, typename L::F f1, int i) noexcept
{
    using F = typename L::F;
    using M = typename L::M;
    if (! anyLane (s.gateOnPending && s.used))
        return;
    LaneArray<F> hz (f1);
    forEachLane (s.gateOnPending, s.count,
                 [&] (int l)
                 {
        if (s.eventCount[l] < maxGateEvents)
            s.voices[l]->events[s.eventCount[l]++] = { i, true, hz[l] <= FLT_MAX ? hz[l] : FLT_MAX };
    });
    s.gateOnPending = M (false);
}

// The two oscillators' samples, VCO 1 first (VCO 2's ring reads VCO 1's pulse of this sample),
// each followed by its phase advance.
template <class L>
struct OscillatorSamples
{
    typename L::F vco1, vco2;
};

template <class L>
MORVANE_LANES_INLINE inline OscillatorSamples<L> oscillatorStage (VoicePathLanes<L>& v, int wave1, typename L::F pw,
                                                                  int wave2) noexcept
{
    const auto o1 = vco1Wave (v.vco1, wave1, pw, v.vco1NoiseRng, v.vco1Pulse);
    advancePhase (v.vco1);
    const auto o2 = vco2Wave (v.vco2, wave2, v.vco1Pulse);
    advancePhase (v.vco2);
    return { o1, o2 };
}

// The mixer, with the drift hiss and "ext_sig_in".
template <class L>
MORVANE_LANES_INLINE inline typename L::F mixerStage (const VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                      OscillatorSamples<L> o, int i) noexcept
{
    return (o.vco1 * k.level1 + o.vco2 * k.level2) + (k.hissGain * s.md.white + inputSignal<Jack::extSigIn> (s, k, i));
}

// A sample up to the filters: their input, their cutoffs in Hz and the VCA gain.
template <class L>
struct FilterInput
{
    typename L::F mixed, hpfHz, lpfHz, vcaGain;
};

// A cutoff in Hz from its exponent, reusing the last one where no lane's exponent has changed.
template <class F>
MORVANE_LANES_INLINE inline F cutoffHz (F exponent, F& lastExponent, F& lastHz) noexcept
{
    if (! sameBitsInEveryLane (exponent, lastExponent))
    {
        lastExponent = exponent;
        lastHz = exp2Poly (exponent);
    }
    return lastHz;
}

// The two cutoffs and the voice VCA's gain.
template <class L>
MORVANE_LANES_INLINE inline FilterInput<L> cutoffStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                        typename L::F mixed, typename L::F total, int i) noexcept
{
    using F = typename L::F;
    const F hMod = inputSignal<Jack::hpfCutIn> (s, k, i);
    const F lMod = inputSignal<Jack::lpfCutIn> (s, k, i);
    const F hpfHz = cutoffHz (clampLanes (total * k.hpfModMg + k.hpfBase + hMod * k.hpfModEg2, 3.0f, 16.0f),
                              s.hpfExponent, s.hpfHz);
    const F lpfHz = cutoffHz (clampLanes (total * k.lpfModMg + k.lpfBase + lMod * k.lpfModEg2, 3.0f, 16.0f),
                              s.lpfExponent, s.lpfHz);
    return { mixed, hpfHz, lpfHz, clampLanes (inputSignal<Jack::gainIn> (s, k, i) + s.md.eg2Level, 0.0f, 1.0f) };
}

// The internal modulation sources of sample i from its gates on: the edges, the MG, the
// envelopes and the noise.
template <class L>
MORVANE_LANES_INLINE inline void modulationStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, VoiceGates<L> gates,
                                                  int i) noexcept
{
    gateEdgeStage (s, k, gates, i);
    envelopeStage (s, k);
    noiseStage (s);
}

// Everything of sample i before the filters.
template <class L>
MORVANE_LANES_INLINE inline FilterInput<L> frontStages (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                        int i) noexcept
{
    keyboardStage (s, k);
    modulationStage (s, k, voiceGateStage (s, k), i);
    patchModulationStage (s, k, i);
    espStage (s, k, i);
    // "total_in", the modulation both the pitch and the cutoffs take.
    const auto total = inputSignal<Jack::totalIn> (s, k, i);
    gateOnEventStage (s, pitchStage (s, k, total, i), i);
    const auto mixed = mixerStage (s, k, oscillatorStage (s.v, k.wave1, k.pw, k.wave2), i);
    return cutoffStage (s, k, mixed, total, i);
}

// The chain's two filters in every lane: the high-pass, then the low-pass.
template <bool rev1, class L>
MORVANE_LANES_INLINE inline typename L::F highPassStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                         typename L::F x, typename L::F cutoff) noexcept
{
    return filterStep<rev1, true> (s.hpf, x, cutoff, k.hpKPeak, k.frequencyLimit, k.rateLanes, s.used);
}
template <bool rev1, class L>
MORVANE_LANES_INLINE inline typename L::F lowPassStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k,
                                                        typename L::F x, typename L::F cutoff) noexcept
{
    return filterStep<rev1, false> (s.lpf, x, cutoff, k.lpKPeak, k.frequencyLimit, k.rateLanes, s.used);
}

// The rest of sample i from the filtered signal y on: the voice VCA, the DC blocker (cleared when
// it stops being finite, like the filters), the volume and the stereo mix, in voice order.
template <class L>
MORVANE_LANES_INLINE inline void outputStage (VoiceLaneState<L>& s, const VoiceLaneSetup<L>& k, int i, typename L::F y,
                                              typename L::F vcaGain, float* mixLeft, float* mixRight) noexcept
{
    using F = typename L::F;
    using M = typename L::M;
    auto& v = s.v;
    const F zero (0.0f);
    const F a = vcaGain * y;
    F o = v.dcOut * v.dcCoefficient + (a - v.dcIn);
    F out = o * k.outputGain;
    const M finite = (o - o) == zero && (out - out) == zero;
    o = pick (finite, o, zero);
    out = pick (finite, out, zero);
    v.dcIn = pick (finite, a, zero);
    v.dcOut = o;
    v.signals[Jack::signalOut] = out;
    v.signals[Jack::phonesOut] = out;

    LaneArray<F> left (out * v.panLeft), right (out * v.panRight);
    float ml = mixLeft[i], mr = mixRight[i];
    for (int l = 0; l < s.count; ++l)
    {
        ml += left[l];
        mr += right[l];
    }
    mixLeft[i] = ml;
    mixRight[i] = mr;
}

// The chain's two filters on the side-by-side schedule (FilterChain). Voices in lanes: the high-pass
// and the low-pass each in vectors of their own, whose Newton steps run together.
template <bool rev1, class L>
struct ChainFilters
{
    using F = typename L::F;
    VoiceLaneState<L>& s;
    const VoiceLaneSetup<L>& k;
    F high {}; // the last high-pass output
    F low {};  // the low-pass output of the sample before it

    ChainFilters (VoiceLaneState<L>& state, const VoiceLaneSetup<L>& setup) noexcept : s (state), k (setup) {}

    // The first sample's high-pass.
    MORVANE_LANES_INLINE void start (const FilterInput<L>& first) noexcept
    {
        high = highPassStage<rev1> (s, k, first.mixed, first.hpfHz);
    }

    // The next sample's high-pass beside the previous sample's low-pass.
    MORVANE_LANES_INLINE void advance (const FilterInput<L>& next, const FilterInput<L>& previous) noexcept
    {
        F nextHigh;
        filterStepsSideBySide<rev1> (s.hpf, next.mixed, next.hpfHz, k.hpKPeak, nextHigh, s.lpf, high, previous.lpfHz,
                                     k.lpKPeak, low, k.frequencyLimit, k.rateLanes, s.used);
        high = nextHigh;
    }

    // The last sample's low-pass.
    MORVANE_LANES_INLINE void finish (const FilterInput<L>& last) noexcept
    {
        low = lowPassStage<rev1> (s, k, high, last.lpfHz);
    }
};

// One voice: both filters in the first two lanes of one SSE vector (PairLanes), the high-pass in
// lane 0 and the low-pass in lane 1, whose one Newton iteration serves both.
template <bool rev1>
struct ChainFilters<rev1, ScalarLanes>
{
    using P = PairLanes::F;
    VoiceLaneState<ScalarLanes>& s;
    const VoiceLaneSetup<ScalarLanes>& k;
    FilterLanes<PairLanes> pair;
    const P kPeak, limits, rates;
    P y; // the last high-pass output in lane 0, the low-pass output before it in lane 1
    float low = 0.0f;

    ChainFilters (VoiceLaneState<ScalarLanes>& state, const VoiceLaneSetup<ScalarLanes>& setup) noexcept
        : s (state), k (setup), kPeak (pairOf (k.hpKPeak, k.lpKPeak)), limits (k.frequencyLimit), rates (k.rate)
    {
        const FilterLanes<ScalarLanes>* const both[2] = { &s.hpf, &s.lpf };
        gatherLanes (pair, both, 2);
    }

    MORVANE_LANES_INLINE P step (P x, P cutoff, bool highPass, bool lowPass) noexcept
    {
        const auto lanes = pairMask (highPass, lowPass);
        return filterStepLanes<rev1> (pair, x, cutoff, kPeak, limits, rates, lanes, pairMask (true, false), lanes);
    }

    MORVANE_LANES_INLINE void start (const FilterInput<ScalarLanes>& first) noexcept
    {
        y = step (pairOf (first.mixed, 0.0f), pairOf (first.hpfHz, 0.0f), true, false);
    }

    MORVANE_LANES_INLINE void advance (const FilterInput<ScalarLanes>& next,
                                       const FilterInput<ScalarLanes>& previous) noexcept
    {
        y = step (pairBeside (next.mixed, y), pairOf (next.hpfHz, previous.lpfHz), true, true);
        low = secondOfPair (y);
    }

    MORVANE_LANES_INLINE void finish (const FilterInput<ScalarLanes>& last) noexcept
    {
        y = step (pairBeside (0.0f, y), pairOf (0.0f, last.lpfHz), false, true);
        low = secondOfPair (y);
        FilterLanes<ScalarLanes>* const back[2] = { &s.hpf, &s.lpf };
        scatterLanes (pair, back, 2);
    }
};

// A group of voices rendered with the high-pass of sample i beside the low-pass of sample i - 1,
// which halves the longest chain of dependent arithmetic (ChainFilters says how). Only where no
// input reads the voices' output, which then cannot reach the next sample before it is complete.
template <bool rev1, class L>
struct FilterChain
{
    VoiceLaneState<L>& s;
    const VoiceLaneSetup<L>& k;
    ChainFilters<rev1, L> filters;
    FilterInput<L> previous {};    // the last sample up to the filters
    typename L::F previousGain {}; // the VCA gain of the sample before it

    FilterChain (VoiceLaneState<L>& state, const VoiceLaneSetup<L>& setup) noexcept
        : s (state), k (setup), filters (state, setup)
    {
    }

    // Sample 0 up to its high-pass.
    MORVANE_LANES_INLINE void start() noexcept
    {
        previous = frontStages (s, k, 0);
        filters.start (previous);
    }

    // Sample i up to its high-pass, beside sample i - 1's low-pass.
    MORVANE_LANES_INLINE void advance (int i) noexcept
    {
        const auto next = frontStages (s, k, i);
        filters.advance (next, previous);
        previousGain = previous.vcaGain;
        previous = next;
    }

    // The rest of the sample before the last advance.
    MORVANE_LANES_INLINE void output (int i, float* mixLeft, float* mixRight) noexcept
    {
        outputStage (s, k, i, filters.low, previousGain, mixLeft, mixRight);
    }

    // The last sample's low-pass and the rest of it.
    MORVANE_LANES_INLINE void finish (int i, float* mixLeft, float* mixRight) noexcept
    {
        filters.finish (previous);
        outputStage (s, k, i, filters.low, previous.vcaGain, mixLeft, mixRight);
    }
};

// One or more groups' filter chains in one sample loop, each sample's outputs added group after
// group, so that the processor has the chains of every group to work on at once.
template <class... Chains>
MORVANE_LANES_INLINE inline void renderFilterChains (int numSamples, float* mixLeft, float* mixRight,
                                                     Chains&... chains) noexcept
{
    (chains.start(), ...);
    for (int i = 1; i < numSamples; ++i)
    {
        (chains.advance (i), ...);
        (chains.output (i - 1, mixLeft, mixRight), ...);
    }
    (chains.finish (numSamples - 1, mixLeft, mixRight), ...);
}

// One voice, each sample to its end: its two filters one after the other through
// VoiceFilter::process, each in its own mode and revision.
template <class L>
void renderVoiceAlone (Voice* voice, float* mixLeft, float* mixRight, const float* input, int numSamples) noexcept
{
    static_assert (L::width == 1, "a voice alone runs in the scalar lanes");
    VoiceLaneState<L> s;
    const VoiceLaneSetup<L> k (*voice, input);
    loadVoiceLanes (s, &voice, 1);
    settleEsp (s, k, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = frontStages (s, k, i);
        const float y = s.lpf.process (s.hpf.process (in.mixed, in.hpfHz, k.r.hpfPeak, k.rate), in.lpfHz, k.r.lpfPeak,
                                       k.rate);
        outputStage (s, k, i, y, in.vcaGain, mixLeft, mixRight);
    }
    storeVoiceLanes (s, numSamples);
}

template <class L, bool rev1>
void renderVoiceKernel (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                        int numSamples) noexcept
{
    VoiceLaneState<L> s;
    const VoiceLaneSetup<L> k (*voices[0], input);
    loadVoiceLanes (s, voices, count);
    settleEsp (s, k, numSamples);

    if (! k.r.outputFedBack && numSamples > 0)
    {
        FilterChain<rev1, L> chain (s, k);
        renderFilterChains (numSamples, mixLeft, mixRight, chain);
    }
    else if constexpr (L::width > 1)
    {
        // An input reads the voices' output: each sample runs to its end before the next begins.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = frontStages (s, k, i);
            const auto y = lowPassStage<rev1> (s, k, highPassStage<rev1> (s, k, in.mixed, in.hpfHz), in.lpfHz);
            outputStage (s, k, i, y, in.vcaGain, mixLeft, mixRight);
        }
    }
    storeVoiceLanes (s, numSamples);
}

template <class L>
void renderVoicesIn (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                     int numSamples) noexcept
{
    // One voice whose output an input reads, or whose filters are not in the chain's form (or no
    // samples at all), renders alone.
    if constexpr (L::width == 1)
        if (voices[0]->setup.outputFedBack || numSamples <= 0 || ! voices[0]->filtersChained())
        {
            renderVoiceAlone<L> (voices[0], mixLeft, mixRight, input, numSamples);
            return;
        }
    if (voices[0]->lpf.revision == 1)
        renderVoiceKernel<L, true> (voices, count, mixLeft, mixRight, input, numSamples);
    else
        renderVoiceKernel<L, false> (voices, count, mixLeft, mixRight, input, numSamples);
}

// Two groups, the second of up to N::width voices in narrower lanes, in one sample loop (see
// renderFilterChains). The groups must share lanes with each other and have no input that reads
// their output.
template <class L, class N, bool rev1>
void renderTwoGroupKernel (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                           int numSamples) noexcept
{
    VoiceLaneState<L> a;
    VoiceLaneState<N> b;
    const VoiceLaneSetup<L> ka (*voices[0], input);
    const VoiceLaneSetup<N> kb (*voices[L::width], input);
    loadVoiceLanes (a, voices, L::width);
    loadVoiceLanes (b, voices + L::width, count - L::width);
    settleEsp (a, ka, numSamples);
    settleEsp (b, kb, numSamples);
    FilterChain<rev1, L> first (a, ka);
    FilterChain<rev1, N> second (b, kb);
    renderFilterChains (numSamples, mixLeft, mixRight, first, second);
    storeVoiceLanes (a, numSamples);
    storeVoiceLanes (b, numSamples);
}

template <class L, class N>
void renderTwoGroupsIn (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                        int numSamples) noexcept
{
    if (voices[0]->lpf.revision == 1)
        renderTwoGroupKernel<L, N, true> (voices, count, mixLeft, mixRight, input, numSamples);
    else
        renderTwoGroupKernel<L, N, false> (voices, count, mixLeft, mixRight, input, numSamples);
}

// `count` voices in groups of L's width, group after group.
template <class L>
void renderGroupsIn (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                     int numSamples) noexcept
{
    for (int start = 0; start < count; start += L::width)
        renderVoicesIn<L> (voices + start, std::min (L::width, count - start), mixLeft, mixRight, input, numSamples);
}
