#pragma once
// The resonant two-pole filter of a voice (used twice in series: a high-pass, then a low-pass).
// Two trapezoidal one-pole integrators with a saturating feedback path; the implicit feedback
// equation y = S + m h(y) is solved per sample by Newton's method (zero-delay feedback).
//
// Two circuit revisions:
//   revision 1 ("Rev 1 (Early)"): input x 0.0016, feedback 1/58, h(y) = y + 0.1 tanh(570 y), output
//                                 10.775863 h(y), and the cutoff moves with the last output;
//   revision 2 ("Rev 2 (OTA)"):   input -x, feedback 0.25, h(y) = y + 0.42 tanh(7.142857 y), output -y.
// With peak 0 both have unity small-signal gain. A full peak (2.3) makes them self-oscillate.
//
// The voice sets `mode` in its prepare (hpf 1, lpf 0), copies the engine's filter revision into
// `revision` before every render, and calls process once per sample.

#include "DspCommon.h"

#include <cmath>

struct VoiceFilter
{
    int mode = 0;         // 0 low-pass, 1 high-pass
    int revision = 1;     // 1 selects revision 1, any other value revision 2
    float s1 = 0.0f;      // first integrator
    float s2 = 0.0f;      // second integrator
    float solution = 0.0f; // last sample's solution, the next sample's starting point
    float lastOut = 0.0f;

    void reset() noexcept
    {
        s1 = s2 = solution = lastOut = 0.0f;
    }

    // h(v) = v + a tanh(b v) with the revision's a and b.
    inline float nonlinearity (float v) const noexcept
    {
        if (revision == 1)
            return v + 0.1f * padeTanh (clampf (570.0f * v, -4.97f, 4.97f));
        return v + 0.42f * padeTanh (clampf (7.142857f * v, -4.97f, 4.97f));
    }

    // One sample. cutoff in Hz (limited to 1 Hz .. 0.45 rate), peak 0 to 2.3, rate in Hz.
    inline float process (float x, float cutoff, float peak, float rate) noexcept
    {
        if (revision == 1)
            return mode == 1 ? processSample<true, true> (x, cutoff, peak, rate)
                             : processSample<true, false> (x, cutoff, peak, rate);
        return mode == 1 ? processSample<false, true> (x, cutoff, peak, rate)
                         : processSample<false, false> (x, cutoff, peak, rate);
    }

    template <bool rev1, bool highPass>
    inline float processSample (float x, float cutoff, float peak, float rate) noexcept
    {
        constexpr float a = rev1 ? 0.1f : 0.42f;
        constexpr float b = rev1 ? 570.0f : 7.142857f;
        constexpr float ab = rev1 ? 57.0f : 3.0f; // the slope factor a * b
        constexpr float k = rev1 ? 0.017241379f : 0.25f;

        float fc = cutoff;
        if (rev1)
            fc = fc * (1.0f - clampf (lastOut, -1.5f, 1.5f) * 0.075f);
        fc = fc > 1.0f ? fc : 1.0f; // also sends a NaN cutoff to 1 Hz

        const float limit = 0.45f * rate;
        const float w = (limit < fc ? limit : fc) * kPi / rate;
        const float t = padeTan (w);
        const float g = t / (t + 1.0f);
        const float oneMinusG = 1.0f - g;
        const float gg1 = oneMinusG * g;

        const float xin = rev1 ? x * 0.0016f : -x;
        const float m = gg1 * (k * peak);

        // The part of the second stage's output that does not depend on the feedback.
        const float S = highPass ? (s2 + xin) * oneMinusG + gg1 * s1
                                 : (g * g * xin + gg1 * s1) + s2 * oneMinusG;

        // Newton's method on y = S + m h(y), from the last sample's solution.
        float y = solution;
        for (int i = 0; i < 6; ++i)
        {
            const float u = clampf (y * b, -4.97f, 4.97f);
            const float th = padeTanh (u);
            const float residual = (y - m * (th * a + y)) - S;
            float slope = 1.0f - ((1.0f - th * th) * ab + 1.0f) * m;
            slope = slope > 0.02f ? slope : 0.02f;
            const float delta = residual / slope;
            y = y - delta;
            if (std::fabs (delta) < 0.0000001f)
                break;
        }

        if (! std::isfinite (y))
        {
            // Start again from cleared states. The integrators are not fed this sample (a
            // non-finite input or cutoff would put them straight back), so the next finite
            // sample is filtered from zero.
            reset();
            lastOut = rev1 ? 0.0f : -0.0f;
            return lastOut;
        }

        const float hy = y + a * padeTanh (clampf (b * y, -4.97f, 4.97f));
        const float fb = k * peak * hy;

        if (highPass)
        {
            const float q1 = (-fb - s1) * g;
            const float stage1 = s1 + q1;
            s1 = stage1 + q1;
            const float q2 = ((stage1 + fb) - xin - s2) * g;
            s2 = s2 + q2 + q2;
        }
        else
        {
            const float q1 = ((xin - fb) - s1) * g;
            const float stage1 = s1 + q1;
            s1 = stage1 + q1;
            const float q2 = ((stage1 + fb) - s2) * g;
            s2 = s2 + q2 + q2;
        }

        solution = y;
        lastOut = rev1 ? 10.775863f * hy : -y;
        return lastOut;
    }
};
