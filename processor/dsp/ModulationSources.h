#pragma once
// The internal modulation sources of a voice: EG1 (delay, attack, release), EG2 (hold, attack,
// decay, sustain, release), the modulation generator (triangle-to-ramp with a square), white and
// pink noise, and the sample and hold. Plain C++, single precision except the EG1 delay and the EG2
// hold, which count down in double so that a long time at a high rate lasts what the knob says.
//
// VoiceModulation holds the state; the voice holds it by value (or derives from it, so that its
// members read as the voice's own) and drives it from Voice::render:
//
//     // once per render, before the first sample
//     const ModulationParameters mp = mod.beginRender (knobs, settings, voiceRate);
//     for each sample:
//         ...                                  // voice gate G and EG1 trigger E of this sample
//         if (G != prevGate) mod.gateEdge (G, mp);
//         if (E != prevEg1Trigger) mod.triggerEdge (E, mp);
//         mod.stepMg (mp);
//         mod.stepEg1 (mp);
//         mod.stepEg2 (mp);
//         ...                                  // MG and EG outputs to their jacks
//         mod.stepNoise();                     // then white and pink to their jacks
//         mod.stepSampleAndHold (clock, input); // clock 1 and input 0 when unpatched
//
// Outputs the voice reads: eg1Level, eg2Level, mgTriangle, mgSquare, white, pink, shHeld.
// The voice's prepare seeds noiseRng and gives mgPhase its random start; nothing here does that.

#include "EngineSettings.h"

#include <cmath>
#include <cstdint>

// Stage numbers of the two envelopes (the stage members are plain ints).
struct Eg1Stage { enum : int { Idle = 0, Delay = 1, Attack = 2, Hold = 3, Release = 4 }; };
struct Eg2Stage { enum : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 }; };

// Beats per MG cycle in tempo sync, indexed by the "mg_freq" knob (0..10).
constexpr float mgSyncBeats[11] = { 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f,
                                    0.25f, 1.0f / 6.0f, 0.125f };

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
    float eg1DelaySeconds = 0.0f;  // Dl
    float eg2HoldSeconds = 0.0f;   // Th
    float eg1AttackTime = 0.0f, eg1ReleaseTime = 0.0f;                       // Ta, Tr (s)
    float eg2AttackTime = 0.0f, eg2DecayTime = 0.0f, eg2ReleaseTime = 0.0f;  // Ta, Td, Tr (s)
    float eg2Sustain = 0.0f;       // S
    float mgRise = 0.5f;           // V: rising share of the MG cycle
    float mgFrequency = 0.0f;      // Hz
    int mgSyncIndex = 0;           // index into mgSyncBeats (used in sync)

    // Per-sample factors (1 - c) with c = expf(-1 / max(T * rate, 0.00001)).
    float eg1AttackStep = 1.0f, eg1ReleaseStep = 1.0f;
    float eg2AttackStep = 1.0f, eg2DecayStep = 1.0f, eg2ReleaseStep = 1.0f;
    float mgIncrement = 0.0f;      // f / rate
    double secondsPerSample = 0.0; // 1 / rate, for the delay and hold countdowns
};

// The knob curves of the envelopes and the MG.
float eg1DelayTime (float knob) noexcept;   // 10 d^3 (0 below 0.005)
float eg2HoldTime (float knob) noexcept;    // 20 h^3 (0 below 0.005)
float envelopeAttackTime (float knob) noexcept;  // 0.576 ms to 7.2 s
float envelopeDecayTime (float knob) noexcept;   // 0.5 ms to 2.5 s (also every release)
float mgRiseShare (float knob) noexcept;    // 1/81 to 80/81
float mgFreeFrequency (float knob) noexcept; // 0.1 to 25.1 Hz
int mgSyncIndex (float knob) noexcept;      // 0..10

struct VoiceModulation
{
    uint32_t noiseRng = 48879u;     // xorshift32 state of the noise generator, never 0
    float pinkState[7] {};          // pink-noise filter states b0..b6
    float white = 0.0f;
    float pink = 0.0f;

    int eg1Stage = Eg1Stage::Idle;
    float eg1Level = 0.0f;          // 0..1
    double eg1DelayLeft = 0.0;      // seconds of delay still to run

    int eg2Stage = Eg2Stage::Idle;
    float eg2Level = 0.0f;
    double eg2HoldLeft = 0.0;       // seconds of hold still to run
    bool eg2GateOpen = false;       // the voice gate as EG2 last saw it

    float mgPhase = 0.0f;           // 0 <= phase < 1
    float mgTriangle = 0.0f;        // -1..1
    float mgSquare = 0.0f;          // +1 while rising, -1 while falling

    float shHeld = 0.0f;
    bool shClockLow = false;        // Schmitt state of the S&H clock

    // Converts the knobs and settings for this render and, when the MG is synced to a playing
    // transport, locks its phase to the beat position.
    ModulationParameters beginRender (const ModulationKnobs& knobs, const EngineSettings& settings,
                                      float voiceRate) noexcept;

    // The voice gate changed (drives EG2). The level is kept.
    inline void gateEdge (bool gateOn, const ModulationParameters& p) noexcept
    {
        if (gateOn)
        {
            eg2HoldLeft = p.eg2HoldSeconds;
            eg2GateOpen = true;
            eg2Stage = Eg2Stage::Attack;
        }
        else
        {
            eg2GateOpen = false;
        }
    }

    // The EG1 trigger changed. The level is kept.
    inline void triggerEdge (bool triggerOn, const ModulationParameters& p) noexcept
    {
        if (triggerOn)
        {
            eg1DelayLeft = p.eg1DelaySeconds;
            eg1Stage = p.eg1DelaySeconds > 0.0001f ? Eg1Stage::Delay : Eg1Stage::Attack;
        }
        else if (eg1Stage != Eg1Stage::Idle)
        {
            eg1Stage = Eg1Stage::Release;
        }
    }

    inline void stepMg (const ModulationParameters& p) noexcept
    {
        float ph = mgPhase + p.mgIncrement;
        if (ph >= 1.0f)
            ph -= std::floor (ph);
        mgPhase = ph;

        const float v = p.mgRise;
        if (ph < v)
        {
            mgTriangle = (ph + ph) / v - 1.0f;
            mgSquare = 1.0f;
        }
        else
        {
            mgTriangle = 1.0f - (ph - v) * 2.0f / (1.0f - v);
            mgSquare = -1.0f;
        }
    }

    inline void stepEg1 (const ModulationParameters& p) noexcept
    {
        switch (eg1Stage)
        {
            case Eg1Stage::Delay:
                eg1DelayLeft -= p.secondsPerSample;
                if (! (eg1DelayLeft > 0.0))
                    eg1Stage = Eg1Stage::Attack; // the level moves from the next sample on
                break;

            case Eg1Stage::Attack:
                eg1Level = p.eg1AttackStep * (1.25f - eg1Level) + eg1Level;
                if (eg1Level >= 1.0f)
                {
                    eg1Level = 1.0f;
                    eg1Stage = Eg1Stage::Hold;
                }
                break;

            case Eg1Stage::Hold:
                eg1Level = 1.0f;
                break;

            case Eg1Stage::Release:
                eg1Level -= p.eg1ReleaseStep * eg1Level;
                if (! (eg1Level >= 0.00001f))
                {
                    eg1Level = 0.0f;
                    eg1Stage = Eg1Stage::Idle;
                }
                break;

            default:
                break;
        }
    }

    inline void stepEg2 (const ModulationParameters& p) noexcept
    {
        if (eg2HoldLeft > 0.0)
            eg2HoldLeft -= p.secondsPerSample;

        if (! eg2GateOpen && ! (eg2HoldLeft > 0.0) && eg2Stage != Eg2Stage::Idle && eg2Stage != Eg2Stage::Release)
            eg2Stage = Eg2Stage::Release;

        switch (eg2Stage)
        {
            case Eg2Stage::Attack:
                eg2Level = p.eg2AttackStep * (1.25f - eg2Level) + eg2Level;
                if (eg2Level >= 1.0f)
                {
                    eg2Level = 1.0f;
                    eg2Stage = Eg2Stage::Decay;
                }
                break;

            case Eg2Stage::Decay:
                eg2Level = p.eg2DecayStep * (p.eg2Sustain - eg2Level) + eg2Level;
                if (std::fabs (eg2Level - p.eg2Sustain) < 0.0001f)
                    eg2Stage = Eg2Stage::Sustain;
                break;

            case Eg2Stage::Sustain:
                eg2Level = (p.eg2Sustain - eg2Level) * 0.001f + eg2Level;
                break;

            case Eg2Stage::Release:
                eg2Level -= p.eg2ReleaseStep * eg2Level;
                if (! (eg2Level >= 0.00001f))
                {
                    eg2Level = 0.0f;
                    eg2Stage = Eg2Stage::Idle;
                }
                break;

            default:
                break;
        }
    }

    inline void stepNoise() noexcept
    {
        uint32_t x = noiseRng;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noiseRng = x;

        const float w = static_cast<float> (static_cast<int32_t> (x)) * 4.656613e-10f;
        white = w;

        float* b = pinkState;
        b[0] = b[0] * 0.99886f + w * 0.0555179f;
        b[1] = b[1] * 0.99332f + w * 0.0750759f;
        b[2] = b[2] * 0.969f + w * 0.153852f;
        b[3] = b[3] * 0.8665f + w * 0.3104856f;
        b[4] = b[4] * 0.55f + w * 0.5329522f;
        b[5] = b[5] * -0.7616f - w * 0.016898f;
        pink = (b[5] + b[6] + (b[4] + b[3]) + (b[2] + b[0] + b[1])) * 0.18f + w * 0.096516f;
        b[6] = w * 0.115926f;
    }

    // Samples the input once on each falling edge of the clock (on below 0.3, off above 0.5).
    inline void stepSampleAndHold (float clock, float input) noexcept
    {
        if (! shClockLow)
        {
            if (clock < 0.3f)
            {
                shHeld = input;
                shClockLow = true;
            }
        }
        else if (clock > 0.5f)
        {
            shClockLow = false;
        }
    }
};
