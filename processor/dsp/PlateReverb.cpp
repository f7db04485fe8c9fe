#include "PlateReverb.h"

#include "DspCommon.h"

#include <cmath>

namespace
{
constexpr float nominalRate = 29761.0f;

constexpr float diffuserNominal[4] = { 142.0f, 107.0f, 379.0f, 277.0f };
constexpr float diffusion[4] = { 0.75f, 0.75f, 0.625f, 0.625f };

// modLeft, delayLeft1, apLeft, delayLeft2, modRight, delayRight1, apRight, delayRight2
constexpr float tankNominal[8] = { 672.0f, 4453.0f, 1800.0f, 3720.0f, 908.0f, 4217.0f, 2656.0f, 3163.0f };

// Left: + delayLeft1, + delayLeft1, - apLeft, + delayLeft2, - delayRight1, - apRight, - delayRight2
constexpr float tapsLeftNominal[7] = { 266.0f, 2974.0f, 1913.0f, 1996.0f, 1990.0f, 187.0f, 1066.0f };
// Right: + delayRight1, + delayRight1, - apRight, + delayRight2, - delayLeft1, - apLeft, - delayLeft2
constexpr float tapsRightNominal[7] = { 353.0f, 3627.0f, 1228.0f, 2673.0f, 2111.0f, 335.0f, 121.0f };

constexpr float modulationDiffusion = 0.7f;
constexpr float decayDiffusion = 0.5f;
constexpr float bandwidth = 0.9995f;
constexpr float outputGain = 0.42f;

// One half of the tank, working on the reverb's own lines and state: a modulated all-pass, a
// delay, the damping low-pass, the decay gain, a second all-pass and a second delay.
struct TankHalf
{
    DelayLine& modulated;
    DelayLine& delay1;
    DelayLine& allpass;
    DelayLine& delay2;
    const int* lengths; // the delays of the four lines, in that order
    float& damp;        // state of the damping low-pass

    // The half's output for the diffused input, the other half's output fed across and the
    // modulation of the first line's delay in samples.
    inline float process (float input, float crossFeed, float modulation, float decay, float dampCoef) noexcept
    {
        const float d = modulated.readInterpolated ((float) lengths[0] + modulation);
        const float w = input + decay * crossFeed - modulationDiffusion * d;
        modulated.write (w);
        const float y = d + modulationDiffusion * w;

        delay1.write (y);
        const float e = delay1.read (lengths[1]);
        damp += (e - damp) * dampCoef;

        const float d2 = allpass.read (lengths[2]);
        const float w2 = decay * damp + decayDiffusion * d2;
        allpass.write (w2);
        const float y2 = d2 - decayDiffusion * w2;

        delay2.write (y2);
        return delay2.read (lengths[3]);
    }
};
} // namespace

int PlateReverb::scaled (float lengthAt29761) const noexcept
{
    const long length = std::lround (sampleRate * (lengthAt29761 / nominalRate));
    return length > 1 ? (int) length : 1;
}

void PlateReverb::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;

    for (int k = 0; k < 4; ++k)
    {
        diffuserLengths[k] = scaled (diffuserNominal[k]);
        diffusers[k].prepare (diffuserLengths[k] + 6);
    }

    predelay.prepare ((int) std::floor (sampleRate * 0.1f) + 4);

    for (int k = 0; k < 8; ++k)
        tankLengths[k] = scaled (tankNominal[k]);

    // The modulated lines leave room for the excursion; apLeft holds more than its delay so that
    // the output tap at 1913 reads real history.
    modLeft.prepare (tankLengths[0] + scaled (32.0f) + 8);
    delayLeft1.prepare (tankLengths[1] + 6);
    apLeft.prepare (scaled (2000.0f) + 6);
    delayLeft2.prepare (tankLengths[3] + 6);
    modRight.prepare (tankLengths[4] + scaled (32.0f) + 8);
    delayRight1.prepare (tankLengths[5] + 6);
    apRight.prepare (tankLengths[6] + 6);
    delayRight2.prepare (tankLengths[7] + 6);

    excursion = (float) scaled (16.0f);

    for (int k = 0; k < 7; ++k)
    {
        tapsLeft[k] = scaled (tapsLeftNominal[k]);
        tapsRight[k] = scaled (tapsRightNominal[k]);
    }

    lfoIncrement = 1.0f / sampleRate;
}

void PlateReverb::reset() noexcept
{
    for (DelayLine& line : diffusers)
        line.reset();
    for (DelayLine* line :
         { &predelay, &modLeft, &delayLeft1, &apLeft, &delayLeft2, &modRight, &delayRight1, &apRight, &delayRight2 })
        line->reset();
    lfoPhase = 0.0f;
    leftOut = rightOut = 0.0f;
    dampLeft = dampRight = 0.0f;
    bandwidthState = 0.0f;
}

void PlateReverb::process (float* left, float* right, int n, float size, float damping, float mix) noexcept
{
    const float decay = 0.45f + 0.5f * clampf (size, 0.0f, 1.0f);
    const float dampCoef = 0.95f - 0.75f * clampf (damping, 0.0f, 1.0f);
    const float wetGain = outputGain * mix;
    const int predelayLength = (int) std::floor (0.012f * sampleRate);
    const float twoPi = 6.28318530717958647692f;
    TankHalf leftHalf { modLeft, delayLeft1, apLeft, delayLeft2, tankLengths, dampLeft };
    TankHalf rightHalf { modRight, delayRight1, apRight, delayRight2, tankLengths + 4, dampRight };

    for (int i = 0; i < n; ++i)
    {
        // Predelay, read after the write.
        predelay.write ((left[i] + right[i]) * 0.5f);
        const float p = predelay.read (predelayLength);

        bandwidthState += (p - bandwidthState) * bandwidth;

        // Input diffusion: four all-passes in series.
        float u = bandwidthState;
        for (int k = 0; k < 4; ++k)
        {
            DelayLine& line = diffusers[k];
            const float d = line.read (diffuserLengths[k]);
            const float w = u + diffusion[k] * d;
            line.write (w);
            u = d - diffusion[k] * w;
        }

        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float m = std::sin (twoPi * lfoPhase) * excursion;

        // The left half takes the right half's output of the previous sample, the right half the
        // left half's of this one, with the opposite modulation.
        leftOut = leftHalf.process (u, rightOut, m, decay, dampCoef);
        rightOut = rightHalf.process (u, leftOut, -m, decay, dampCoef);

        const float wetLeft = delayLeft1.read (tapsLeft[0]) + delayLeft1.read (tapsLeft[1]) - apLeft.read (tapsLeft[2])
                              + delayLeft2.read (tapsLeft[3]) - delayRight1.read (tapsLeft[4])
                              - apRight.read (tapsLeft[5]) - delayRight2.read (tapsLeft[6]);
        const float wetRight = delayRight1.read (tapsRight[0]) + delayRight1.read (tapsRight[1])
                               - apRight.read (tapsRight[2]) + delayRight2.read (tapsRight[3])
                               - delayLeft1.read (tapsRight[4]) - apLeft.read (tapsRight[5])
                               - delayLeft2.read (tapsRight[6]);

        left[i] += wetGain * wetLeft;
        right[i] += wetGain * wetRight;
    }
}
