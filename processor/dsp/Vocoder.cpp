/*
 * Runs a channel vocoder: configure lays out the band filters for the rate that prepare set, and
 * process filters, follows and sums them sample by sample. For each band the modulator passes
 * through two analysis stages, is rectified and followed by an envelope, and that envelope weights
 * the carrier after the band's two synthesis stages. A hiss path adds high-passed noise scaled by
 * the envelope of the modulator's high band. prepare clears `configured`, so the next configure
 * recomputes the filters for the new rate even with unchanged settings.
 */
#include "Vocoder.h"

#include <algorithm>
#include <cmath>

void Vocoder::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    noiseCoef = onePoleCoefficient (4500.0f, sampleRate);
    sibilanceCoef = onePoleCoefficient (5000.0f, sampleRate);
    configured = false;
    reset();
}

void Vocoder::reset() noexcept
{
    for (VocoderBand& band : bands)
    {
        for (SvfStage& stage : band.analysis)
            stage.ic1eq = stage.ic2eq = 0.0f;
        for (SvfStage& stage : band.synthesis)
            stage.ic1eq = stage.ic2eq = 0.0f;
        band.envelope = 0.0f;
    }
    noiseLowpass = sibilanceLowpass = sibilanceEnvelope = 0.0f;
}

void Vocoder::configure (int bandsWanted, float shift, float q) noexcept
{
    // The band count is clamped to 4..maxBands before the comparison, so out-of-range requests
    // that clamp alike count as no change.
    const int n = bandsWanted < 4 ? 4 : (bandsWanted > maxBands ? maxBands : bandsWanted);

    if (configured && n == bandCount && std::fabs (shift - lastShift) < 0.001f && std::fabs (q - lastQ) < 0.001f)
        return;

    bandCount = n;
    configured = true;
    lastShift = shift;
    lastQ = q;

    // Neighbouring centres lie a ratio d apart; Q runs from 0.6 to 2.2 times the single-stage Q
    // whose -3 dB points meet those of the neighbouring bands.
    const float d = std::pow (62.5f, 1.0f / (float) (n - 1));
    // With n = 16, d = 62.5^(1/15), about 1.317, so the centres run from 120 Hz up to 120 * 62.5 =
    // 7500 Hz.
    const float damping = (d - 1.0f) / (std::sqrt (d) * (1.6f * q + 0.6f));
    const float shiftRatio = std::exp2 (shift);
    const float maxCentre = 0.45f * sampleRate;

    auto coefficientFor = [this, maxCentre] (float centre)
    {
        // The centre is kept at 1 Hz or above and at most 0.45 of the rate, which keeps the
        // tangent's argument well below pi/2.
        const float f = centre < 1.0f ? 1.0f : centre;
        return padeTan (kPi * (f < maxCentre ? f : maxCentre) / sampleRate);
    };

    for (int i = 0; i < n; ++i)
    {
        const float centre = 120.0f * std::pow (d, (float) i);
        // The shifted centre is clamped to 40 Hz .. 0.42 of the rate before coefficientFor applies
        // its own limit.
        const float shifted = clampf (shiftRatio * centre, 40.0f, 0.42f * sampleRate);
        const float gAnalysis = coefficientFor (centre);
        const float gSynthesis = coefficientFor (shifted);

        VocoderBand& band = bands[i];
        for (SvfStage& stage : band.analysis)
            stage.setCoefficients (gAnalysis, damping);
        for (SvfStage& stage : band.synthesis)
            stage.setCoefficients (gSynthesis, damping);
    }

    // The gain is exactly 1 times the q term at 20 bands and rises as bands are removed, e.g.
    // sqrt(2) at 10 bands.
    bandGain = std::sqrt (20.0f / (float) n) * (1.32f * q + 2.2f);
}

void Vocoder::process (const float* carrier, const float* modulator, float* out, int n, float attack, float release,
                       float sibilance) noexcept
{
    // The floors of 0.5 ms and 5 ms keep the divisor away from zero and the coefficients at most
    // about 1.
    const float attackCoef = 1.0f - std::exp (-1.0f / ((attack > 0.0005f ? attack : 0.0005f) * sampleRate));
    const float releaseCoef = 1.0f - std::exp (-1.0f / ((release > 0.005f ? release : 0.005f) * sampleRate));
    const float hissGain = 2.0f * sibilance;
    const float sumGain = 2.0f * bandGain;
    const int count = bandCount;

    for (int i = 0; i < n; ++i)
    {
        const float m = modulator[i];
        const float c = carrier[i];

        float sum = 0.0f;
        for (int b = 0; b < count; ++b)
        {
            VocoderBand& band = bands[b];
            const float r = std::fabs (band.analysis[1].process (band.analysis[0].process (m)));
            // The envelope rises with the attack coefficient and falls with the release
            // coefficient.
            band.envelope += (r - band.envelope) * (r > band.envelope ? attackCoef : releaseCoef);
            const float s = band.synthesis[1].process (band.synthesis[0].process (c));
            sum += s * band.envelope;
        }

        // Level of the modulator's high band: the residue of a 5 kHz low-pass.
        {
            // A trapezoidal one-pole low-pass; what it leaves out, m - y, is the high band.
            const float v = (m - sibilanceLowpass) * sibilanceCoef;
            const float y = v + sibilanceLowpass;
            sibilanceLowpass = y + v;
            const float h = std::fabs (m - y);
            sibilanceEnvelope += (h - sibilanceEnvelope) * (h > sibilanceEnvelope ? attackCoef : releaseCoef);
        }

        // Hiss: white noise freed of everything below 4.5 kHz.
        float hiss;
        {
            noiseSeed = xorShift (noiseSeed);
            // The seed read as a signed 32-bit integer times 2^-31 gives white noise in -1..1.
            const float white = (float) (int32_t) noiseSeed * 4.656612873077393e-10f;
            // The noise minus its low-passed part keeps only what lies above about 4.5 kHz.
            hiss = white - onePoleStep (noiseLowpass, white, noiseCoef);
        }

        out[i] = hiss * sibilanceEnvelope * hissGain + sum * sumGain;
    }

    // A sum that is not finite has a term that is not (or soon will be); the bands out of use
    // keep what they held.
    float states = sibilanceLowpass + sibilanceEnvelope + noiseLowpass;
    for (int b = 0; b < count; ++b)
    {
        const VocoderBand& band = bands[b];
        states += band.envelope + band.analysis[0].ic1eq + band.analysis[0].ic2eq + band.analysis[1].ic1eq
                  + band.analysis[1].ic2eq + band.synthesis[0].ic1eq + band.synthesis[0].ic2eq + band.synthesis[1].ic1eq
                  + band.synthesis[1].ic2eq;
    }
    // The states are checked once, after the whole block, so one bad sample silences the entire
    // block.
    if (! std::isfinite (states))
    {
        reset();
        std::fill (out, out + n, 0.0f);
    }
}
