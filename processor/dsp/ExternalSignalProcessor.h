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

#include "ControlCurves.h"
#include "DspCommon.h"

#include <cmath>

// The per-sample state of the ESP, over a lane type (Lanes.h): filters, envelope, the decimator's
// running sum, the F-V smoother, the trigger flag (0 or 1) and the five outputs.
template <class L>
struct EspLanes
{
    typename L::F hp1State = 0.0f, hp1Coefficient = 0.5f; // low cut, first stage
    typename L::F hp2State = 0.0f, hp2Coefficient = 0.5f; // low cut, second stage
    typename L::F lp1State = 0.0f, lp1Coefficient = 0.5f; // high cut, first stage
    typename L::F lp2State = 0.0f, lp2Coefficient = 0.5f; // high cut, second stage
    typename L::F envelopeState = 0.0f;
    typename L::F decimationSum = 0.0f;
    typename L::I decimationCount = 0;
    typename L::I decimation = 16;   // voice samples per decimated sample
    typename L::F detectedHz = 0.0f; // last detected frequency, 0 until the first detection
    typename L::F fvState = 0.0f, fvCoefficient = 0.5f;
    typename L::I triggerOn = 0;
    typename L::F attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    typename L::F ampOut = 0.0f, bpfOut = 0.0f, envOut = 0.0f, fvOut = 0.0f, trigOut = 1.0f;
    typename L::F inputPeak = 0.0f; // decaying peak of the amplified input
};

// What a render's knobs make of the ESP's per-sample arithmetic.
struct EspCoefficients
{
    float gain = 1.0f;   // linear input gain
    float lowCut = 0.5f; // one-pole coefficients of the low and the high cut
    float highCut = 0.5f;
    float cvAdjust = 0.0f;
    float onLevel = 0.03f;    // the trigger switches on above this envelope level...
    float offLevel = 0.0255f; // ...and off again below this one
};

// gain is linear, the cuts are in Hz (limited to 1 Hz .. 0.45 rate).
inline EspCoefficients espCoefficients (float gain, float lowCut, float highCut, float cvAdjust, float threshold,
                                        float rate) noexcept
{
    EspCoefficients c;
    c.gain = gain;
    const float limit = 0.45f * rate;
    const float invRate = 1.0f / rate;
    const float tl = padeTan (lesser (greater (lowCut, 1.0f), limit) * kPi * invRate);
    const float th = padeTan (lesser (greater (highCut, 1.0f), limit) * kPi * invRate);
    c.lowCut = tl / (tl + 1.0f);
    c.highCut = th / (th + 1.0f);
    c.cvAdjust = cvAdjust;
    c.onLevel = threshold * 0.85f + 0.03f;
    c.offLevel = c.onLevel * 0.85f;
    return c;
}

// The ESP's coefficients as lane values.
template <class T>
struct EspLaneCoefficients
{
    T gain, lowCut, highCut, cvAdjust, onLevel, offLevel;
    explicit EspLaneCoefficients (const EspCoefficients& c) noexcept
        : gain (c.gain), lowCut (c.lowCut), highCut (c.highCut), cvAdjust (c.cvAdjust), onLevel (c.onLevel),
          offLevel (c.offLevel)
    {
    }
};

// The first part of a sample, from the input x to the envelope: s is an EspLanes.
template <class T, class State>
inline void espFilterStep (State& s, T x, const EspLaneCoefficients<T>& c) noexcept
{
    const T a = x * c.gain;
    s.inputPeak = greater (magnitude (a), s.inputPeak * T (0.9999f));
    s.ampOut = T (2.0f) * padeTanh (clampLanes (a * T (0.5f), -4.97f, 4.97f));

    s.hp1Coefficient = s.hp2Coefficient = c.lowCut;
    s.lp1Coefficient = s.lp2Coefficient = c.highCut;
    const T h1 = s.ampOut - onePoleStep (s.hp1State, s.ampOut, c.lowCut);
    const T h2 = h1 - onePoleStep (s.hp2State, h1, c.lowCut);
    const T l1 = onePoleStep (s.lp1State, h2, c.highCut);
    s.bpfOut = onePoleStep (s.lp2State, l1, c.highCut);

    const T e = magnitude (s.ampOut);
    const T k = pickLazily (
        e > s.envelopeState, [&] { return s.attackCoefficient; }, [&] { return s.releaseCoefficient; });
    s.envelopeState = (e - s.envelopeState) * k + s.envelopeState;
    s.envOut = clampLanes (s.envelopeState * T (1.4f), 0.0f, 1.0f);
}

// The last part of a sample, after the pitch follower: the F-V output and the trigger (triggerOn
// as a mask).
template <class T, class M, class State>
inline void espOutputStep (State& s, M& triggerOn, const EspLaneCoefficients<T>& c) noexcept
{
    const T target = s.detectedHz * c.cvAdjust * T (0.0045867069f) + s.detectedHz * T (0.0015289023f);
    s.fvOut = onePoleStep (s.fvState, target, s.fvCoefficient);

    const auto turnOn = ! triggerOn && s.envOut > c.onLevel;
    const auto turnOff = triggerOn && s.envOut < c.offLevel;
    triggerOn = (triggerOn && ! turnOff) || turnOn;
    s.trigOut = pick (triggerOn, T (0.0f), T (1.0f));
}

struct ExternalSignalProcessor : EspLanes<ScalarLanes>
{
    static constexpr int ringSize = 1024;
    static constexpr int hopSize = 192;    // decimated samples between detections
    static constexpr int windowSize = 512; // samples summed per lag

    float ring[ringSize] {}; // decimated band-pass signal, circular
    int ringWrite = 0;       // next slot to write, which holds the oldest sample
    int hopCount = 0;
    bool fvEnabled = false;       // set by the voice: the F-V output is patched
    float unwrapped[ringSize] {}; // the ring in time order, oldest first
    float cmnd[ringSize] {};      // normalised difference per lag (0..511 used)

    // Sets the F-V smoother (25 Hz), the decimation (nearest whole number to rate / 12000) and the
    // envelope coefficients (1 ms attack, 50 ms release) for the voice rate. Nothing else changes.
    void prepare (float voiceRate) noexcept;

    // Updates detectedHz from the ring; sampleRate is the decimated rate.
    void detectPitch (float sampleRate) noexcept;

    // Ends a decimated sample: writes sum / decimation into the ring and, every hopSize of them,
    // runs the detector while the envelope shows a signal. Returns the detected frequency, which
    // is `detected` unless the detector found a new one. The caller clears the sum and the count.
    float endFrame (float sum, float envelope, float detected, float rate) noexcept;

    // Every filter, envelope, detector and output state returns to its value after construction;
    // the prepared coefficients stay.
    void reset() noexcept;

    // Whether every filter, envelope, detector and output state is a finite number. One that is
    // not would carry the poison for good; after a reset the outputs recover at the next sample.
    bool hasFiniteState() const noexcept;

    // One voice-rate sample. gain is linear, the cuts are in Hz (limited to 1 Hz .. 0.45 rate).
    inline void process (float x, float gain, float lowCut, float highCut, float cvAdjust, float threshold,
                         float rate) noexcept
    {
        const EspLaneCoefficients<float> c (espCoefficients (gain, lowCut, highCut, cvAdjust, threshold, rate));
        espFilterStep (*this, x, c);
        if (fvEnabled)
        {
            decimationSum += bpfOut;
            if (++decimationCount >= decimation)
            {
                detectedHz = endFrame (decimationSum, envelopeState, detectedHz, rate);
                decimationSum = 0.0f;
                decimationCount = 0;
            }
        }
        bool on = triggerOn != 0;
        espOutputStep (*this, on, c);
        triggerOn = on ? 1 : 0;
    }
};
