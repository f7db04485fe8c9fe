#pragma once
// The internal modulation sources of a voice: EG1 (delay, attack, release), EG2 (hold, attack,
// decay, sustain, release), the modulation generator (triangle-to-ramp with a square), white and
// pink noise, and the sample and hold. Plain C++, single precision except the EG1 delay and the EG2
// hold, which count down in double so that a long time at a high rate lasts what the knob says.
//
// VoiceModulation holds one voice's state (the voice derives from it, so that its members read as
// the voice's own) and converts the knobs once per render; the voice's kernel (VoiceKernel.h) runs
// the per-sample steps below over its lanes, edges and countdowns included.
//
// Outputs the voice reads: eg1Level, eg2Level, mgTriangle, mgSquare, white, pink, shHeld.
// The voice's prepare seeds noiseRng and gives mgPhase its random start; nothing here does that.

#include "DspCommon.h"
#include "EngineSettings.h"

#include <cmath>
#include <cstdint>

// Stage numbers of the two envelopes (the stage members are plain ints).
struct Eg1Stage
{
    enum : int
    {
        Idle = 0,
        Delay = 1,
        Attack = 2,
        Hold = 3,
        Release = 4
    };
};
struct Eg2Stage
{
    enum : int
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Sustain = 3,
        Release = 4
    };
};

// Beats per MG cycle in tempo sync, indexed by the "mg_freq" knob (0..10).
constexpr float mgSyncBeats[11] = { 16.0f, 8.0f,        4.0f,  2.0f,        1.0f,  2.0f / 3.0f,
                                    0.5f,  1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f };

// The raw values of the ten knobs the modulation sources read (0..1 on the panel).
struct ModulationKnobs
{
    float eg1Delay = 0.0f, eg1Attack = 0.0f, eg1Release = 0.0f;
    float eg2Hold = 0.0f, eg2Attack = 0.0f, eg2Decay = 0.0f, eg2Sustain = 0.0f, eg2Release = 0.0f;
    float mgWave = 0.5f, mgFreq = 0.0f;
};

// Everything the per-sample steps need, computed once per render.
struct ModulationParameters
{
    float eg1DelaySeconds = 0.0f;                                           // Dl
    float eg2HoldSeconds = 0.0f;                                            // Th
    float eg1AttackTime = 0.0f, eg1ReleaseTime = 0.0f;                      // Ta, Tr (s)
    float eg2AttackTime = 0.0f, eg2DecayTime = 0.0f, eg2ReleaseTime = 0.0f; // Ta, Td, Tr (s)
    float eg2Sustain = 0.0f;                                                // S
    float mgRise = 0.5f;                                                    // V: rising share of the MG cycle
    float mgFrequency = 0.0f;                                               // Hz
    int mgSyncIndex = 0;                                                    // index into mgSyncBeats (used in sync)

    // Per-sample factors (1 - c) with c = expf(-1 / max(T * rate, 0.00001)).
    float eg1AttackStep = 1.0f, eg1ReleaseStep = 1.0f;
    float eg2AttackStep = 1.0f, eg2DecayStep = 1.0f, eg2ReleaseStep = 1.0f;
    float mgIncrement = 0.0f;      // f / rate
    double secondsPerSample = 0.0; // 1 / rate, for the delay and hold countdowns
};

// The knob curves of the envelopes and the MG.
float eg1DelayTime (float knob) noexcept;       // 10 d^3 (0 below 0.005)
float eg2HoldTime (float knob) noexcept;        // 20 h^3 (0 below 0.005)
float envelopeAttackTime (float knob) noexcept; // 0.576 ms to 7.2 s
float envelopeDecayTime (float knob) noexcept;  // 0.5 ms to 2.5 s (also every release)
float mgRiseShare (float knob) noexcept;        // 1/81 to 80/81
float mgFreeFrequency (float knob) noexcept;    // 0.1 to 25.1 Hz
int mgSyncIndex (float knob) noexcept;          // 0..10

// The per-sample state of the modulation sources, over a lane type (Lanes.h). Stage numbers and
// flags (0 or 1) are 32-bit integers, so that the struct is a run of 4-byte lane values.
template <class L>
struct ModulationLanes
{
    typename L::U noiseRng = 48879u; // xorshift32 state of the noise generator, never 0
    typename L::F pinkState[7] {};   // pink-noise filter states b0..b6
    typename L::F white = 0.0f;
    typename L::F pink = 0.0f;

    typename L::I eg1Stage = Eg1Stage::Idle;
    typename L::F eg1Level = 0.0f; // 0..1

    typename L::I eg2Stage = Eg2Stage::Idle;
    typename L::F eg2Level = 0.0f;
    typename L::I eg2GateOpen = 0; // the voice gate as EG2 last saw it

    typename L::F mgPhase = 0.0f;    // 0 <= phase < 1
    typename L::F mgTriangle = 0.0f; // -1..1
    typename L::F mgSquare = 0.0f;   // +1 while rising, -1 while falling

    typename L::F shHeld = 0.0f;
    typename L::I shClockLow = 0; // Schmitt state of the S&H clock
};

// ---- The per-sample steps over a lane type T (float or a batch) ----
// A stage number S is a float in the lanes of a batch (compared and picked like the levels) and
// the plain int of one voice, which then needs no conversion either way.

// The MG: phase advance, triangle-to-ramp and square.
template <class T>
inline void mgStep (T& phase, T& triangle, T& square, T increment, T rise) noexcept
{
    const T one (1.0f);
    T ph = phase + increment;
    const auto wrap = ph >= one;
    if (anyLane (wrap))
    {
        // floor(ph) for ph >= 1: the truncation below 2^23, ph itself from there on.
        const T whole = pick (ph >= T (8388608.0f), ph, toFloat (truncateToInt (ph)));
        ph = pick (wrap, ph - whole, ph);
    }
    phase = ph;
    const auto rising = ph < rise;
    triangle = pickLazily (
        rising, [&] { return (ph + ph) / rise - one; }, [&] { return one - (ph - rise) * T (2.0f) / (one - rise); });
    square = pick (rising, one, T (-1.0f));
}

// The attack both envelopes share, in the lanes of `in`: towards 1.25, stopping at 1 and going
// on to stage `next`.
template <class S, class T, class M>
inline void attackStage (M in, S& stage, T& level, T step, float next) noexcept
{
    if (! anyLane (in))
        return;
    const T one (1.0f);
    const T att = step * (T (1.25f) - level) + level;
    const auto done = att >= one;
    level = pick (in, pick (done, one, att), level);
    stage = pick (in && done, S (next), stage);
}

// The release both envelopes share, in the lanes of `in`: down to 0 and idle below 0.00001.
template <class S, class T, class M>
inline void releaseStage (M in, S& stage, T& level, T step) noexcept
{
    if (! anyLane (in))
        return;
    const T rel = level - step * level;
    const auto done = ! (rel >= T (0.00001f));
    level = pick (in, pick (done, T (0.0f), rel), level);
    stage = pick (in && done, S (0.0f), stage); // Idle, 0 in both envelopes
}

// EG1's attack, hold and release (the delay counts down in double precision, by the caller). Each
// stage's arithmetic runs only where a lane is in that stage.
template <class S, class T>
inline void eg1Step (S& stage, T& level, T attackStep, T releaseStep) noexcept
{
    const T one (1.0f);
    const auto attack = stage == S ((float) Eg1Stage::Attack);
    const auto hold = stage == S ((float) Eg1Stage::Hold);
    const auto release = stage == S ((float) Eg1Stage::Release);
    attackStage (attack, stage, level, attackStep, (float) Eg1Stage::Hold);
    if (anyLane (hold))
        level = pick (hold, one, level);
    releaseStage (release, stage, level, releaseStep);
}

// EG2, after the hold countdown: `holding` where the hold is still running. It releases once the
// gate is off and the hold has run out.
template <class S, class T, class M>
inline void eg2Step (S& stage, T& level, M gateOpen, M holding, T attackStep, T decayStep, T sustainLevel,
                     T releaseStep) noexcept
{
    const auto toRelease = ! gateOpen && ! holding && ! (stage == S ((float) Eg2Stage::Idle))
                           && ! (stage == S ((float) Eg2Stage::Release));
    stage = pick (toRelease, S ((float) Eg2Stage::Release), stage);

    const auto attack = stage == S ((float) Eg2Stage::Attack);
    const auto decay = stage == S ((float) Eg2Stage::Decay);
    const auto sustain = stage == S ((float) Eg2Stage::Sustain);
    const auto release = stage == S ((float) Eg2Stage::Release);
    attackStage (attack, stage, level, attackStep, (float) Eg2Stage::Decay);
    if (anyLane (decay))
    {
        const T dec = decayStep * (sustainLevel - level) + level;
        const auto done = magnitude (dec - sustainLevel) < T (0.0001f);
        level = pick (decay, dec, level);
        stage = pick (decay && done, S ((float) Eg2Stage::Sustain), stage);
    }
    if (anyLane (sustain))
        level = pick (sustain, (sustainLevel - level) * T (0.001f) + level, level);
    releaseStage (release, stage, level, releaseStep);
}

// White noise from the xorshift32 generator and pink noise filtered from it.
template <class T, class U>
inline void noiseStep (U& rng, T* b, T& white, T& pink) noexcept
{
    rng = xorShift (rng);
    const T w = toFloat (rng) * T (4.656613e-10f);
    white = w;
    b[0] = b[0] * T (0.99886f) + w * T (0.0555179f);
    b[1] = b[1] * T (0.99332f) + w * T (0.0750759f);
    b[2] = b[2] * T (0.969f) + w * T (0.153852f);
    b[3] = b[3] * T (0.8665f) + w * T (0.3104856f);
    b[4] = b[4] * T (0.55f) + w * T (0.5329522f);
    b[5] = b[5] * T (-0.7616f) - w * T (0.016898f);
    pink = (b[5] + b[6] + (b[4] + b[3]) + (b[2] + b[0] + b[1])) * T (0.18f) + w * T (0.096516f);
    b[6] = w * T (0.115926f);
}

// A Schmitt trigger that switches on below 0.3 and off again above 0.5.
template <class T, class M>
inline M schmittLow (M on, T v) noexcept
{
    return (on && ! (v > T (0.5f))) || (! on && v < T (0.3f));
}

// The sample and hold: samples the input once on each falling edge of the clock.
template <class T, class M>
inline void sampleAndHoldStep (T& held, M& clockLow, T clock, T input) noexcept
{
    const auto take = ! clockLow && clock < T (0.3f);
    held = pick (take, input, held);
    clockLow = schmittLow (clockLow, clock);
}

struct VoiceModulation : ModulationLanes<ScalarLanes>
{
    double eg1DelayLeft = 0.0; // seconds of delay still to run
    double eg2HoldLeft = 0.0;  // seconds of hold still to run

    // Converts the knobs and settings for this render and, when the MG is synced to a playing
    // transport, locks its phase to the beat position.
    ModulationParameters beginRender (const ModulationKnobs& knobs, const EngineSettings& settings,
                                      float voiceRate) noexcept;
};
