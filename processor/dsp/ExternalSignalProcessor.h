#pragma once
// The external signal processor of a voice: it turns an audio signal (by default the program's
// audio input at the voice rate) into five patchable outputs: the amplified, softly clipped signal,
// a band-passed copy, a pitch-following control voltage, an envelope and a trigger (active low).
//
// The pitch follower averages the band-passed signal down to about 12 kHz into a ring of 1024
// samples and runs a cumulative-mean-normalised difference detector on the newest part of it every
// 192 decimated samples, but only while `fvEnabled` is set (the F-V output is patched) and the
// envelope shows a signal. Its result persists; the F-V output glides towards it through a 25 Hz
// one-pole.
//
// The voice calls prepare from its own prepare, sets fvEnabled before every render, and calls
// process once per sample with the converted knobs (espInputGain, espLowCut, espHighCut, and the
// raw CV-adjust and threshold values); the results are left in the five output members.

#include "DspCommon.h"

#include <cmath>

struct ExternalSignalProcessor
{
    static constexpr int ringSize = 1024;
    static constexpr int hopSize = 192;      // decimated samples between detections
    static constexpr int windowSize = 512;   // samples summed per lag

    float hp1State = 0.0f, hp1Coefficient = 0.5f;   // low cut, first stage
    float hp2State = 0.0f, hp2Coefficient = 0.5f;   // low cut, second stage
    float lp1State = 0.0f, lp1Coefficient = 0.5f;   // high cut, first stage
    float lp2State = 0.0f, lp2Coefficient = 0.5f;   // high cut, second stage
    float envelopeState = 0.0f;
    float ring[ringSize] {};       // decimated band-pass signal, circular
    int ringWrite = 0;             // next slot to write, which holds the oldest sample
    int decimationCount = 0;
    int decimation = 16;           // voice samples per decimated sample
    int hopCount = 0;
    float decimationSum = 0.0f;
    bool fvEnabled = false;        // set by the voice: the F-V output is patched
    float unwrapped[ringSize] {};  // the ring in time order, oldest first
    float cmnd[ringSize] {};       // normalised difference per lag (0..511 used)
    float detectedHz = 0.0f;       // last detected frequency, 0 until the first detection
    float fvState = 0.0f, fvCoefficient = 0.5f;
    bool triggerOn = false;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float ampOut = 0.0f, bpfOut = 0.0f, envOut = 0.0f, fvOut = 0.0f, trigOut = 1.0f;
    float inputPeak = 0.0f;        // decaying peak of the amplified input

    // Sets the F-V smoother (25 Hz), the decimation (nearest whole number to rate / 12000) and the
    // envelope coefficients (1 ms attack, 50 ms release) for the voice rate. Nothing else changes.
    void prepare (float voiceRate) noexcept;

    // Updates detectedHz from the ring; sampleRate is the decimated rate.
    void detectPitch (float sampleRate) noexcept;

    // When any filter, envelope, detector or output state is no longer a finite number, every
    // state returns to its value after construction (the prepared coefficients stay), so the
    // outputs recover at the next sample instead of carrying the poison for good.
    void resetIfNotFinite() noexcept;

    // One voice-rate sample. gain is linear, the cuts are in Hz (limited to 1 Hz .. 0.45 rate).
    inline void process (float x, float gain, float lowCut, float highCut, float cvAdjust, float threshold,
                         float rate) noexcept
    {
        const float a = x * gain;
        const float absA = std::fabs (a);
        const float decayedPeak = inputPeak * 0.9999f;
        inputPeak = absA > decayedPeak ? absA : decayedPeak;

        ampOut = 2.0f * padeTanh (clampf (a * 0.5f, -4.97f, 4.97f));

        const float limit = 0.45f * rate;
        const float invRate = 1.0f / rate;
        float lc = lowCut > 1.0f ? lowCut : 1.0f;
        lc = lc < limit ? lc : limit;
        float hc = highCut > 1.0f ? highCut : 1.0f;
        hc = hc < limit ? hc : limit;
        const float tl = padeTan (lc * kPi * invRate);
        const float th = padeTan (hc * kPi * invRate);
        const float gl = tl / (tl + 1.0f);
        const float gh = th / (th + 1.0f);
        hp1Coefficient = hp2Coefficient = gl;
        lp1Coefficient = lp2Coefficient = gh;

        float v = (ampOut - hp1State) * gl;
        float low = v + hp1State;
        hp1State = low + v;
        const float h1 = ampOut - low;

        v = (h1 - hp2State) * gl;
        low = v + hp2State;
        hp2State = low + v;
        const float h2 = h1 - low;

        v = (h2 - lp1State) * gh;
        low = v + lp1State;
        lp1State = low + v;
        const float l1 = low;

        v = (l1 - lp2State) * gh;
        low = v + lp2State;
        lp2State = low + v;
        bpfOut = low;

        const float e = std::fabs (ampOut);
        const float c = e > envelopeState ? attackCoefficient : releaseCoefficient;
        envelopeState = (e - envelopeState) * c + envelopeState;
        envOut = clampf (envelopeState * 1.4f, 0.0f, 1.0f);

        if (fvEnabled)
        {
            decimationSum += bpfOut;
            if (++decimationCount >= decimation)
            {
                ring[ringWrite] = decimationSum / static_cast<float> (decimation);
                ringWrite = (ringWrite + 1) & (ringSize - 1);
                ++hopCount;
                decimationSum = 0.0f;
                decimationCount = 0;

                if (hopCount >= hopSize)
                {
                    hopCount = 0;
                    if (envelopeState > 0.01f)
                        detectPitch (rate / static_cast<float> (decimation));
                }
            }
        }

        const float target = detectedHz * cvAdjust * 0.0045867069f + detectedHz * 0.0015289023f;
        const float fv = (target - fvState) * fvCoefficient;
        fvOut = fv + fvState;
        fvState = fvOut + fv;

        const float on = threshold * 0.85f + 0.03f;
        if (! triggerOn)
        {
            if (envOut > on)
            {
                triggerOn = true;
                trigOut = 0.0f;
            }
            else
            {
                trigOut = 1.0f;
            }
        }
        else if (envOut < on * 0.85f)
        {
            triggerOn = false;
            trigOut = 1.0f;
        }
        else
        {
            trigOut = 0.0f;
        }
    }
};

// Knob curves of the ESP (clamped to the knob range), computed once per render by the voice.
inline float espInputGain (float knob) noexcept { return powf (200.0f, clampf (knob, 0.0f, 1.0f)) * 0.1f; }
inline float espLowCut (float knob) noexcept { return powf (50.0f, clampf (knob, 0.0f, 1.0f) + 1.0f); }
inline float espHighCut (float knob) noexcept { return powf (50.0f, clampf (knob, 0.0f, 1.0f)) * 100.0f; }
