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
}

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

void PlateReverb::clear() noexcept
{
    for (auto* line : { &diffusers[0], &diffusers[1], &diffusers[2], &diffusers[3], &predelay, &modLeft, &delayLeft1,
                        &apLeft, &delayLeft2, &modRight, &delayRight1, &apRight, &delayRight2 })
        line->clear();
}

void PlateReverb::process (float* left, float* right, int n, float size, float damping, float mix) noexcept
{
    const float decay = 0.45f + 0.5f * clampf (size, 0.0f, 1.0f);
    const float dampCoef = 0.95f - 0.75f * clampf (damping, 0.0f, 1.0f);
    const float wetGain = outputGain * mix;
    const int predelayLength = (int) std::floor (0.012f * sampleRate);
    const float twoPi = 6.28318530717958647692f;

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

        // Left half, fed by the right half's output of the previous sample.
        {
            const float d = modLeft.readInterpolated ((float) tankLengths[0] + m);
            const float w = u + decay * rightOut - modulationDiffusion * d;
            modLeft.write (w);
            const float y = d + modulationDiffusion * w;

            delayLeft1.write (y);
            const float e = delayLeft1.read (tankLengths[1]);
            dampLeft += (e - dampLeft) * dampCoef;

            const float d2 = apLeft.read (tankLengths[2]);
            const float w2 = decay * dampLeft + decayDiffusion * d2;
            apLeft.write (w2);
            const float y2 = d2 - decayDiffusion * w2;

            delayLeft2.write (y2);
            leftOut = delayLeft2.read (tankLengths[3]);
        }

        // Right half, fed by the left half's output of this sample, opposite modulation.
        {
            const float d = modRight.readInterpolated ((float) tankLengths[4] - m);
            const float w = u + decay * leftOut - modulationDiffusion * d;
            modRight.write (w);
            const float y = d + modulationDiffusion * w;

            delayRight1.write (y);
            const float e = delayRight1.read (tankLengths[5]);
            dampRight += (e - dampRight) * dampCoef;

            const float d2 = apRight.read (tankLengths[6]);
            const float w2 = decay * dampRight + decayDiffusion * d2;
            apRight.write (w2);
            const float y2 = d2 - decayDiffusion * w2;

            delayRight2.write (y2);
            rightOut = delayRight2.read (tankLengths[7]);
        }

        const float wetLeft = delayLeft1.read (tapsLeft[0]) + delayLeft1.read (tapsLeft[1])
                            - apLeft.read (tapsLeft[2]) + delayLeft2.read (tapsLeft[3])
                            - delayRight1.read (tapsLeft[4]) - apRight.read (tapsLeft[5])
                            - delayRight2.read (tapsLeft[6]);
        const float wetRight = delayRight1.read (tapsRight[0]) + delayRight1.read (tapsRight[1])
                             - apRight.read (tapsRight[2]) + delayRight2.read (tapsRight[3])
                             - delayLeft1.read (tapsRight[4]) - apLeft.read (tapsRight[5])
                             - delayLeft2.read (tapsRight[6]);

        left[i] += wetGain * wetLeft;
        right[i] += wetGain * wetRight;
    }
}
