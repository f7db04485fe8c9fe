/*
 * Converts the raw modulation knobs into times, shares and rates, and beginRender gathers them
 * once per render into per-sample RC factors and an MG phase increment at the voice's rate. Its
 * one side effect is on mgPhase, which it sets from the beat position when the MG is synced to a
 * playing transport.
 */
#include "ModulationSources.h"

namespace
{
// 1 - c with c = expf(-1 / max(time * rate, 0.00001)): the per-sample share of the distance to
// the target that an RC stage of the given time constant covers.
inline float rcStep (float seconds, float rate) noexcept
{
    const float samples = seconds * rate;
    // The 0.00001-sample floor keeps the exponent finite at zero time or zero rate; there c is
    // about 0, so the step is 1 and the level reaches its target at once.
    const float c = expf (-1.0f / (samples > 0.00001f ? samples : 0.00001f));
    return 1.0f - c;
}
} // namespace

float eg1DelayTime (float knob) noexcept
{
    // The negated test also sends NaN to 0. The curve is cubic: knob 0.5 gives 10 × 0.125 = 1.25
    // s.
    if (! (knob >= 0.005f))
        return 0.0f;
    const float d = clamp01 (knob);
    return 10.0f * (d * d * d);
}

float eg2HoldTime (float knob) noexcept
{
    if (! (knob >= 0.005f))
        return 0.0f;
    const float h = clamp01 (knob);
    return 20.0f * (h * h * h);
}

float envelopeAttackTime (float knob) noexcept
{
    const float a = clamp01 (knob);
    // Knob 0 gives 0.576 ms and knob 1 gives 7.1994243 + 0.000576 = 7.2 s.
    return a * a * (a * 7.1994243f) + 0.000576f;
}

float envelopeDecayTime (float knob) noexcept
{
    const float t = clamp01 (knob);
    return t * t * (t * 2.4995f) + 0.0005f;
}

float mgRiseShare (float knob) noexcept { return clamp01 (knob) * 0.97530866f + 0.012345679f; }

float mgFreeFrequency (float knob) noexcept
{
    const float c = clamp01 (knob);
    return c * 25.0f * c + 0.1f;
}

int mgSyncIndex (float knob) noexcept
{
    // Knob 0.35 rounds 3.5 up to 4, which is one beat per cycle; the clamp keeps out-of-range
    // knobs inside the table.
    const long i = lroundf (knob * 10.0f);
    return static_cast<int> (i < 0 ? 0 : (i > 10 ? 10 : i));
}

ModulationParameters VoiceModulation::beginRender (const ModulationKnobs& knobs, const EngineSettings& settings,
                                                   float voiceRate) noexcept
{
    ModulationParameters p;
    const float r = voiceRate;

    p.eg1DelaySeconds = eg1DelayTime (knobs.eg1Delay);
    p.eg2HoldSeconds = eg2HoldTime (knobs.eg2Hold);
    p.eg1AttackTime = envelopeAttackTime (knobs.eg1Attack);
    p.eg1ReleaseTime = envelopeDecayTime (knobs.eg1Release);
    p.eg2AttackTime = envelopeAttackTime (knobs.eg2Attack);
    p.eg2DecayTime = envelopeDecayTime (knobs.eg2Decay);
    p.eg2ReleaseTime = envelopeDecayTime (knobs.eg2Release);
    p.eg2Sustain = knobs.eg2Sustain;
    p.mgRise = mgRiseShare (knobs.mgWave);

    p.mgSyncIndex = mgSyncIndex (knobs.mgFreq);
    if (settings.mgSync)
    {
        // At 120 bpm and index 4 (one beat) this gives 2 Hz; index 0 (16 beats) gives 0.125 Hz.
        const float beatsPerSecond = static_cast<float> (settings.bpm * (1.0 / 60.0));
        p.mgFrequency = beatsPerSecond / mgSyncBeats[p.mgSyncIndex];
    }
    else
    {
        p.mgFrequency = mgFreeFrequency (knobs.mgFreq);
    }

    p.eg1AttackStep = rcStep (p.eg1AttackTime, r);
    p.eg1ReleaseStep = rcStep (p.eg1ReleaseTime, r);
    p.eg2AttackStep = rcStep (p.eg2AttackTime, r);
    p.eg2DecayStep = rcStep (p.eg2DecayTime, r);
    p.eg2ReleaseStep = rcStep (p.eg2ReleaseTime, r);
    p.mgIncrement = p.mgFrequency / r;
    p.secondsPerSample = 1.0 / static_cast<double> (r);

    // Locked to a playing transport the MG takes its phase from the beat; otherwise a synced MG
    // keeps its own phase and only its rate follows the tempo.
    if (settings.mgSync && settings.isPlaying)
    {
        // Beat position 6 with 4 beats per cycle gives q = 1.5 and phase 0.5.
        const double q = settings.beatPosition / static_cast<double> (mgSyncBeats[p.mgSyncIndex]);
        mgPhase = static_cast<float> (q - std::floor (q));
    }

    return p;
}
