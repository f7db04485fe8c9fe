#pragma once
// The voice's per-sample path, written once over a lane type L (Lanes.h): ScalarLanes renders one
// voice, SimdLanes<A> renders one voice per lane of instruction set A. Every lane performs the
// operations of the single voice in the same order, so all widths give the same bits.
//
// The voices' states move into lanes at the start of a render and back at its end. What rarely
// happens and differs from voice to voice (gate and trigger edges, gate events, the double-
// precision EG1 delay and EG2 hold countdowns, the pitch follower's frames) runs lane by lane
// through forEachLane. The per-render quantities come from Voice::setupRender; unused lanes
// repeat the first voice and are never written back.
//
// Only templates keyed on L live here, so a translation unit built for a wider instruction set
// emits nothing that the baseline code could pick up in its place.

#include <cfloat>
#include <cstring>

#include "Voice.h"

// The entry points, one per instruction set, each built in its own file with its own target
// options: `count` voices (up to the width) that canShareLanes, after their setupRender.
void renderVoicesScalar (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept;
void renderVoicesSse2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept;
void renderVoicesAvx2 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                       int numSamples) noexcept;
void renderVoicesAvx512 (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                         int numSamples) noexcept;

// The single voice's two filters in the lanes of one SSE vector: lane 0 the high-pass of sample
// i, lane 1 the low-pass of sample i - 1 (lanes 2 and 3 idle). front (i) gives sample i's filter
// input and cutoffs, output (i, y, vcaGain) finishes sample i.
template <bool rev1, class Front, class Output>
inline void renderFilterPairs (FilterLanes<ScalarLanes>& hpf, FilterLanes<ScalarLanes>& lpf, bool hpHigh, bool lpHigh,
                               float hpKPeak, float lpKPeak, float limit, float rate, int numSamples, Front& front,
                               Output& output) noexcept
{
    using P = xsimd::batch<float, xsimd::sse2>;
    using PM = xsimd::batch_bool<float, xsimd::sse2>;

    FilterLanes<SimdLanes<xsimd::sse2>> pair;
    const FilterLanes<ScalarLanes>* const both[2] = { &hpf, &lpf };
    gatherLanes (pair, both, 2);

    const PM highPass (_mm_castsi128_ps (_mm_setr_epi32 (hpHigh ? -1 : 0, lpHigh ? -1 : 0, 0, 0)));
    const PM first (_mm_castsi128_ps (_mm_setr_epi32 (-1, 0, 0, 0)));
    const PM second (_mm_castsi128_ps (_mm_setr_epi32 (0, -1, 0, 0)));
    const PM pairs (_mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0)));
    const P kPeak (_mm_setr_ps (hpKPeak, lpKPeak, 0.0f, 0.0f));
    const P limits (limit), rates (rate);

    // Sample 0's high-pass alone.
    auto previous = front (0);
    P y = filterStepLanes<rev1> (pair, P (_mm_set_ss (previous.mixed)), P (_mm_set_ss (previous.hpfHz)), kPeak, limits,
                                 rates, first, highPass, first);
    for (int i = 1; i < numSamples; ++i)
    {
        const auto next = front (i);
        // The high-pass output of sample i - 1 moves from lane 0 into lane 1.
        const P x = _mm_unpacklo_ps (_mm_set_ss (next.mixed), y);
        const P cutoff = _mm_unpacklo_ps (_mm_set_ss (next.hpfHz), _mm_set_ss (previous.lpfHz));
        y = filterStepLanes<rev1> (pair, x, cutoff, kPeak, limits, rates, pairs, highPass, pairs);
        output (i - 1, _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1)), previous.vcaGain);
        previous = next;
    }
    // The last sample's low-pass alone.
    const P x = _mm_unpacklo_ps (_mm_setzero_ps(), y);
    const P cutoff = _mm_unpacklo_ps (_mm_setzero_ps(), _mm_set_ss (previous.lpfHz));
    y = filterStepLanes<rev1> (pair, x, cutoff, kPeak, limits, rates, second, highPass, second);
    output (numSamples - 1, _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1)), previous.vcaGain);

    FilterLanes<ScalarLanes>* const back[2] = { &hpf, &lpf };
    scatterLanes (pair, back, 2);
}

template <class L, bool rev1>
void renderVoiceKernel (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                        int numSamples) noexcept
{
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    constexpr int width = L::width;

    const Voice& first = *voices[0];
    const VoiceRenderSetup& r = first.setup;
    const ModulationParameters& mp = r.mod;
    const float rate = first.voiceRate;

    const auto isSet = [] (I x) noexcept { return toFloat (x) == F (1.0f); };
    const auto flagOf = [] (M m) noexcept { return truncateToInt (pick (m, F (1.0f), F (0.0f))); };

    // ---- The voices into lanes ----
    VoicePathLanes<L> v;
    ModulationLanes<L> md;
    FilterLanes<L> hpf, lpf;
    EspLanes<L> esp;
    {
        const VoicePathLanes<ScalarLanes>* paths[width] {};
        const ModulationLanes<ScalarLanes>* mods[width] {};
        const FilterLanes<ScalarLanes>* hps[width] {};
        const FilterLanes<ScalarLanes>* lps[width] {};
        const EspLanes<ScalarLanes>* esps[width] {};
        for (int l = 0; l < count; ++l)
        {
            paths[l] = voices[l];
            mods[l] = voices[l];
            hps[l] = &voices[l]->hpf;
            lps[l] = &voices[l]->lpf;
            esps[l] = &voices[l]->esp;
        }
        gatherLanes (v, paths, count);
        gatherLanes (md, mods, count);
        gatherLanes (hpf, hps, count);
        gatherLanes (lpf, lps, count);
        gatherLanes (esp, esps, count);
    }

    double delayLeft[width], holdLeft[width];
    int eventCount[width];
    LaneArray<F> usedLanes (F (0.0f)), gateLanes (F (0.0f)), retriggerLanes (F (0.0f)), holdLanes (F (0.0f));
    for (int l = 0; l < count; ++l)
    {
        const Voice& x = *voices[l];
        usedLanes[l] = 1.0f;
        gateLanes[l] = x.gate ? 1.0f : 0.0f;
        retriggerLanes[l] = x.retrigger ? 1.0f : 0.0f;
        holdLanes[l] = x.eg2HoldLeft > 0.0 ? 1.0f : 0.0f;
        delayLeft[l] = x.eg1DelayLeft;
        holdLeft[l] = x.eg2HoldLeft;
        eventCount[l] = 0;
    }
    const M used = usedLanes.get() == F (1.0f);
    const M gate = gateLanes.get() == F (1.0f);
    M retrigger = retriggerLanes.get() == F (1.0f);
    M holding = holdLanes.get() == F (1.0f);
    bool retriggerPending = anyLane (retrigger && used);

    M kbdTrigLow = isSet (v.kbdTrigLow);
    M eg1TrigLow = isSet (v.eg1TrigLow);
    M prevGate = isSet (v.prevGate);
    M prevTrigger = isSet (v.prevEg1Trigger);
    M gateOnPending = isSet (v.gateOnPending);
    M eg2Open = isSet (md.eg2GateOpen);
    M shClockLow = isSet (md.shClockLow);
    M espTrigger = isSet (esp.triggerOn);
    F eg1Stage = toFloat (md.eg1Stage);
    F eg2Stage = toFloat (md.eg2Stage);
    F espCount = toFloat (esp.decimationCount);
    const F espDecimation = toFloat (esp.decimation);

    // ---- Quantities shared by the lanes ----
    const F one (1.0f), zero (0.0f);
    const F glide (r.glide), wheel (r.wheel), mswLevel (r.mswLevel);
    const F kbdTrigLevel = pick (gate, zero, one);
    const F mgIncrement (mp.mgIncrement), mgRise (mp.mgRise);
    const F eg1AttackStep (mp.eg1AttackStep), eg1ReleaseStep (mp.eg1ReleaseStep);
    const F eg2AttackStep (mp.eg2AttackStep), eg2DecayStep (mp.eg2DecayStep), eg2ReleaseStep (mp.eg2ReleaseStep);
    const F eg2Sustain (mp.eg2Sustain);
    const F triggeredStage ((float) (mp.eg1DelaySeconds > 0.0001f ? Eg1Stage::Delay : Eg1Stage::Attack));
    const EspLaneCoefficients<F> espK (r.esp);
    const bool fvEnabled = first.esp.fvEnabled;
    const F fmMgDepth (r.fmMgDepth), fmEg1Depth (r.fmEg1Depth), drift (r.drift);
    const F m1 (r.m1), m2 (r.m2), frequencyLimit (r.frequencyLimit), rateLanes (rate);
    const F level1 (r.level1), level2 (r.level2), hissGain (r.hissGain), pw (r.pw);
    const F hpfModMg (r.hpfModMg), hpfBase (r.hpfBase), hpfModEg2 (r.hpfModEg2);
    const F lpfModMg (r.lpfModMg), lpfBase (r.lpfBase), lpfModEg2 (r.lpfModEg2);
    const F hpKPeak (filterFeedback<rev1> * r.hpfPeak), lpKPeak (filterFeedback<rev1> * r.lpfPeak);
    const F outputGain (r.outputGain);
    const bool hpHigh = first.hpf.mode == 1, lpHigh = first.lpf.mode == 1;
    const int wave1 = r.wave1, wave2 = r.wave2;

    F* const sig = v.signals;
    const auto read = [sig] (int source) noexcept { return boundPatchSignal (sig[source]); };

    // Nothing listens to the ESP and nothing feeds it: when one more sample would leave its
    // state exactly as it is, every sample of this render would, and it is not run.
    bool espResting = ! r.espListened && r.srcEsp < 0 && input == nullptr;
    if (espResting)
    {
        EspLanes<L> next = esp;
        M trigger = espTrigger;
        espFilterStep (next, zero, espK);
        espOutputStep (next, trigger, espK);
        next.triggerOn = flagOf (trigger);
        espResting = std::memcmp (&next, &esp, sizeof (esp)) == 0;
        if (espResting && numSamples > 0)
        {
            sig[Jack::espAmpOut] = esp.ampOut;
            sig[Jack::espBpfOut] = esp.bpfOut;
            sig[Jack::espFvOut] = esp.fvOut;
            sig[Jack::espEnvOut] = esp.envOut;
            sig[Jack::espTrigOut] = esp.trigOut;
        }
    }

    struct Front
    {
        F mixed, hpfHz, lpfHz, vcaGain;
    };

    // One sample up to the filter input: the mixer output, the two cutoffs and the VCA gain.
    const auto front = [&] (int i) MORVANE_LANES_INLINE -> Front {
        // Portamento, the keyboard CV and trigger, the wheel and the momentary switch.
        v.pitchGlide = (v.pitchTarget - v.pitchGlide) * glide + v.pitchGlide;
        const F kbdCv = F (0.2f) * v.pitchGlide;
        sig[Jack::kbdCvOut] = kbdCv;
        sig[Jack::kbdTrigOut] = kbdTrigLevel;
        sig[Jack::wheelOut] = wheel;
        sig[Jack::mswOut] = mswLevel;

        // The voice gate: the keyboard, or a patched "kbd_trig_in"; a retrigger drops it once.
        M g = gate;
        if (r.srcKbdTrig >= 0)
        {
            kbdTrigLow = schmittLow (kbdTrigLow, read (r.srcKbdTrig));
            g = kbdTrigLow;
        }
        if (retriggerPending)
        {
            g = g && ! retrigger;
            retrigger = M (false);
            retriggerPending = false;
        }

        // The EG1 trigger: the voice gate, or a patched "eg1_trig_in".
        M e = g;
        if (r.srcEg1Trig >= 0)
        {
            eg1TrigLow = schmittLow (eg1TrigLow, read (r.srcEg1Trig));
            e = eg1TrigLow;
        }

        // Gate and trigger edges: EG2 and EG1 start or release, gate events.
        const M gateEdge = differs (g, prevGate);
        const M triggerEdge = differs (e, prevTrigger);
        if (anyLane ((gateEdge || triggerEdge) && used))
        {
            const M gateOn = gateEdge && g, gateOff = gateEdge && ! g;
            const M triggerOn = triggerEdge && e, triggerOff = triggerEdge && ! e;
            eg2Open = (eg2Open || gateOn) && ! gateOff;
            eg2Stage = pick (gateOn, F ((float) Eg2Stage::Attack), eg2Stage);
            gateOnPending = gateOnPending || gateOn;
            eg1Stage = pick (triggerOn, triggeredStage,
                             pick (triggerOff && ! (eg1Stage == F ((float) Eg1Stage::Idle)), F ((float) Eg1Stage::Release),
                                   eg1Stage));

            LaneArray<F> hold (pick (holding, one, zero));
            forEachLane (gateOn, count, [&] (int l) {
                holdLeft[l] = mp.eg2HoldSeconds;
                hold[l] = holdLeft[l] > 0.0 ? 1.0f : 0.0f;
            });
            holding = hold.get() == one;
            forEachLane (gateOff, count, [&] (int l) {
                if (eventCount[l] < maxGateEvents)
                    voices[l]->events[eventCount[l]++] = { i, false, 0.0f };
            });
            forEachLane (triggerOn, count, [&] (int l) { delayLeft[l] = mp.eg1DelaySeconds; });
        }
        prevGate = g;
        prevTrigger = e;

        // The MG and the envelopes; lanes in EG1's delay count down one by one.
        mgStep (md.mgPhase, md.mgTriangle, md.mgSquare, mgIncrement, mgRise);
        const M inDelay = eg1Stage == F ((float) Eg1Stage::Delay);
        eg1Step (eg1Stage, md.eg1Level, eg1AttackStep, eg1ReleaseStep);
        if (anyLane (inDelay && used))
        {
            LaneArray<F> stage (eg1Stage);
            forEachLane (inDelay, count, [&] (int l) {
                delayLeft[l] -= mp.secondsPerSample;
                if (! (delayLeft[l] > 0.0))
                    stage[l] = (float) Eg1Stage::Attack; // the level moves from the next sample on
            });
            eg1Stage = stage.get();
        }
        if (anyLane (holding))
        {
            LaneArray<F> hold (zero);
            forEachLane (holding, count, [&] (int l) {
                holdLeft[l] -= mp.secondsPerSample;
                hold[l] = holdLeft[l] > 0.0 ? 1.0f : 0.0f;
            });
            holding = hold.get() == one;
        }
        eg2Step (eg2Stage, md.eg2Level, eg2Open, holding, eg2AttackStep, eg2DecayStep, eg2Sustain, eg2ReleaseStep);

        const F mgTri = md.mgTriangle * F (0.5f);
        sig[Jack::mgTriOut] = mgTri;
        sig[Jack::mgSqOut] = pick (md.mgSquare > zero, one, zero);
        sig[Jack::eg1Out] = md.eg1Level;
        sig[Jack::eg1RevOut] = one - md.eg1Level;
        sig[Jack::eg2RevOut] = negate (md.eg2Level);

        // Noise.
        noiseStep (md.noiseRng, md.pinkState, md.white, md.pink);
        sig[Jack::whiteOut] = md.white * F (0.5f);
        sig[Jack::pinkOut] = md.pink * F (0.8f);

        // Sample and hold (its clock unpatched, it never samples).
        sampleAndHoldStep (md.shHeld, shClockLow, r.srcShClock >= 0 ? read (r.srcShClock) : one,
                           r.srcSh >= 0 ? read (r.srcSh) : zero);
        sig[Jack::shOut] = md.shHeld;

        // Modulation VCA.
        {
            const F control = r.srcVcaCtrl >= 0 ? read (r.srcVcaCtrl) : md.eg1Level;
            const F in = r.srcVca >= 0 ? read (r.srcVca) : zero;
            sig[Jack::vcaOut] = clampLanes (control, 0.0f, 1.2f) * in;
        }

        // External signal processor, with the pitch follower's frames lane by lane.
        if (! espResting)
        {
            const F x = r.srcEsp >= 0 ? read (r.srcEsp) : (input != nullptr ? F (input[i]) : zero);
            espFilterStep (esp, x, espK);
            if (fvEnabled)
            {
                esp.decimationSum = esp.decimationSum + esp.bpfOut;
                espCount = espCount + one;
                const M frames = espCount >= espDecimation;
                if (anyLane (frames && used))
                {
                    LaneArray<F> sum (esp.decimationSum), hz (esp.detectedHz), env (esp.envelopeState), n (espCount);
                    forEachLane (frames, count, [&] (int l) {
                        hz[l] = voices[l]->esp.endFrame (sum[l], env[l], hz[l], rate);
                        sum[l] = 0.0f;
                        n[l] = 0.0f;
                    });
                    esp.decimationSum = sum.get();
                    esp.detectedHz = hz.get();
                    espCount = n.get();
                }
            }
            espOutputStep (esp, espTrigger, espK);
            sig[Jack::espAmpOut] = esp.ampOut;
            sig[Jack::espBpfOut] = esp.bpfOut;
            sig[Jack::espFvOut] = esp.fvOut;
            sig[Jack::espEnvOut] = esp.envOut;
            sig[Jack::espTrigOut] = esp.trigOut;
        }

        // Pitch: linear CVs, exponential FM and drift, both oscillator increments.
        const F cv1 = r.srcVco12Cv >= 0 ? read (r.srcVco12Cv) : kbdCv;
        const F cv2 = r.srcVco2Cv >= 0 ? read (r.srcVco2Cv) : cv1;
        const F total = r.srcTotal >= 0 ? read (r.srcTotal) : mgTri;
        const F freq = r.srcFreq >= 0 ? read (r.srcFreq) : md.eg1Level;
        const F fm = freq * fmEg1Depth + total * fmMgDepth;

        const auto d1 = xorShift (v.driftRng);
        const auto d2 = xorShift (d1);
        v.driftRng = d2;
        const F y1 = onePoleStep (v.driftLowpass1, toFloat (d1) * F (2.7939677e-9f), v.driftCoefficient1);
        const F y2 = onePoleStep (v.driftLowpass2, toFloat (d2) * F (2.7939677e-9f), v.driftCoefficient2);
        const F e1 = clampLanes ((v.driftOffset1 * F (0.003f) + y1 * F (0.01f)) * drift + fm + v.detune, -126.0f, 126.0f);
        const F e2 = clampLanes ((y2 * F (0.01f) + v.driftOffset2 * F (0.004f)) * drift + fm + v.detune, -126.0f, 126.0f);
        const F f1 = exp2Poly (e1) * (greater (cv1 * F (163.516f), zero) * m1);
        const F f2 = exp2Poly (e2) * (greater (cv2 * F (163.516f), zero) * m2);
        v.vco1.increment = clampLanes (lesser (frequencyLimit, f1) / rateLanes, 0.0f, 0.45f);
        v.vco2.increment = clampLanes (lesser (frequencyLimit, f2) / rateLanes, 0.0f, 0.45f);

        // The gate-on event, with VCO 1's frequency before the limit (kept finite: a product that
        // overflows logs the largest float).
        if (anyLane (gateOnPending && used))
        {
            LaneArray<F> hz (f1);
            forEachLane (gateOnPending, count, [&] (int l) {
                if (eventCount[l] < maxGateEvents)
                    voices[l]->events[eventCount[l]++] = { i, true, hz[l] <= FLT_MAX ? hz[l] : FLT_MAX };
            });
            gateOnPending = M (false);
        }

        // Oscillators, VCO 1 first (VCO 2's ring reads VCO 1's pulse of this sample).
        const F o1 = vco1Wave (v.vco1.phase, v.vco1.increment, wave1, pw, v.vco1NoiseRng, v.vco1Pulse);
        v.vco1.phase = advancedPhase (v.vco1.phase, v.vco1.increment);
        const F o2 = vco2Wave (v.vco2.phase, v.vco2.increment, wave2, v.vco1Pulse);
        v.vco2.phase = advancedPhase (v.vco2.phase, v.vco2.increment);

        // Mixer, with the drift hiss.
        const F ext = r.srcExtSig >= 0 ? read (r.srcExtSig) : zero;
        const F mixed = (o1 * level1 + o2 * level2) + (hissGain * md.white + ext);

        // Cutoffs and the two filters.
        const F hMod = r.srcHpfCut >= 0 ? read (r.srcHpfCut) : md.eg2Level;
        const F lMod = r.srcLpfCut >= 0 ? read (r.srcLpfCut) : md.eg2Level;
        const F hpfHz = exp2Poly (clampLanes (total * hpfModMg + hpfBase + hMod * hpfModEg2, 3.0f, 16.0f));
        const F lpfHz = exp2Poly (clampLanes (total * lpfModMg + lpfBase + lMod * lpfModEg2, 3.0f, 16.0f));
        const F gainCv = r.srcGain >= 0 ? read (r.srcGain) : zero;
        return { mixed, hpfHz, lpfHz, clampLanes (gainCv + md.eg2Level, 0.0f, 1.0f) };
    };

    // The rest of a sample from the filtered signal y on: the voice VCA, the DC blocker (cleared
    // when it stops being finite, like the filters), the volume and the stereo mix, in voice order.
    const auto output = [&] (int i, F y, F vcaGain) MORVANE_LANES_INLINE {
        const F a = vcaGain * y;
        F o = v.dcOut * v.dcCoefficient + (a - v.dcIn);
        F out = o * outputGain;
        const M finite = (o - o) == zero && (out - out) == zero;
        o = pick (finite, o, zero);
        out = pick (finite, out, zero);
        v.dcIn = pick (finite, a, zero);
        v.dcOut = o;
        sig[Jack::signalOut] = out;
        sig[Jack::phonesOut] = out;

        LaneArray<F> left (out * v.panLeft), right (out * v.panRight);
        float ml = mixLeft[i], mr = mixRight[i];
        for (int l = 0; l < count; ++l)
        {
            ml += left[l];
            mr += right[l];
        }
        mixLeft[i] = ml;
        mixRight[i] = mr;
    };

    bool rendered = false;
    if constexpr (width == 1)
    {
        // One voice alone runs its two filters side by side in one vector: the high-pass of each
        // sample beside the low-pass of the sample before, which halves the longest chain of
        // dependent arithmetic. Only where no input reads the voice's output, which then cannot
        // reach the next sample before it is complete.
        if (! r.outputFedBack && numSamples > 0)
        {
            renderFilterPairs<rev1> (hpf, lpf, hpHigh, lpHigh, hpKPeak, lpKPeak, frequencyLimit, rateLanes, numSamples,
                                     front, output);
            rendered = true;
        }
    }
    if (! rendered)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const Front fr = front (i);
            F y = hpHigh ? filterStep<rev1, true> (hpf, fr.mixed, fr.hpfHz, hpKPeak, frequencyLimit, rateLanes, used)
                         : filterStep<rev1, false> (hpf, fr.mixed, fr.hpfHz, hpKPeak, frequencyLimit, rateLanes, used);
            y = lpHigh ? filterStep<rev1, true> (lpf, y, fr.lpfHz, lpKPeak, frequencyLimit, rateLanes, used)
                       : filterStep<rev1, false> (lpf, y, fr.lpfHz, lpKPeak, frequencyLimit, rateLanes, used);
            output (i, y, fr.vcaGain);
        }
    }

    // ---- Lanes back into the voices ----
    v.kbdTrigLow = flagOf (kbdTrigLow);
    v.eg1TrigLow = flagOf (eg1TrigLow);
    v.prevGate = flagOf (prevGate);
    v.prevEg1Trigger = flagOf (prevTrigger);
    v.gateOnPending = flagOf (gateOnPending);
    md.eg2GateOpen = flagOf (eg2Open);
    md.shClockLow = flagOf (shClockLow);
    esp.triggerOn = flagOf (espTrigger);
    md.eg1Stage = truncateToInt (eg1Stage);
    md.eg2Stage = truncateToInt (eg2Stage);
    esp.decimationCount = truncateToInt (espCount);

    VoicePathLanes<ScalarLanes>* paths[width];
    ModulationLanes<ScalarLanes>* mods[width];
    FilterLanes<ScalarLanes>* hps[width];
    FilterLanes<ScalarLanes>* lps[width];
    EspLanes<ScalarLanes>* esps[width];
    for (int l = 0; l < count; ++l)
    {
        Voice& x = *voices[l];
        paths[l] = &x;
        mods[l] = &x;
        hps[l] = &x.hpf;
        lps[l] = &x.lpf;
        esps[l] = &x.esp;
        x.eg1DelayLeft = delayLeft[l];
        x.eg2HoldLeft = holdLeft[l];
        x.eventCount = eventCount[l];
        if (numSamples > 0)
            x.retrigger = false;
    }
    scatterLanes (v, paths, count);
    scatterLanes (md, mods, count);
    scatterLanes (hpf, hps, count);
    scatterLanes (lpf, lps, count);
    scatterLanes (esp, esps, count);
}

template <class L>
void renderVoicesIn (Voice* const* voices, int count, float* mixLeft, float* mixRight, const float* input,
                     int numSamples) noexcept
{
    if (voices[0]->hpf.revision == 1)
        renderVoiceKernel<L, true> (voices, count, mixLeft, mixRight, input, numSamples);
    else
        renderVoiceKernel<L, false> (voices, count, mixLeft, mixRight, input, numSamples);
}
