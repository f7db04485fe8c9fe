// Channel vocoder: band layout, band centres by measurement, band-to-band transfer of the
// modulator's level onto the carrier, the formant shift, the envelopes and the sibilance path.
#include "EffectsTestSupport.h"

#include "Vocoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace fxtest;

namespace
{
// Gain of two band-pass stages in series, from rest, for a sine at `frequency`.
double pairGain (const SvfStage (&stages)[2], double frequency, double rate)
{
    // The stages are copied, so measuring never disturbs the vocoder's own filters, and their
    // states are zeroed so every measurement starts from rest whatever the vocoder ran before.
    SvfStage first = stages[0], second = stages[1];
    first.ic1eq = first.ic2eq = second.ic1eq = second.ic2eq = 0.0f;

    // The first 0.25 s (12000 samples at 48 kHz) lets the stages' transient die away; only the
    // next 0.1 s (4800 samples) goes into the fit.
    const int settle = (int) (0.25 * rate), count = (int) (0.1 * rate);
    const std::vector<float> in = sine (settle + count, frequency, rate);
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = second.process (first.process (in[i]));
    return toneAmplitude (out, settle, count, frequency, rate);
}

// Centres are spaced geometrically, 62.5 times apart from the first band to the last. For 16
// bands, band 0 is 120 Hz, band 15 is 7500 Hz and band 4 is 120 * 62.5^(4/15), about 361.5 Hz, as
// in the table below.
double expectedCentre (int band, int bands) { return 120.0 * std::pow (62.5, (double) band / (bands - 1)); }

struct VocoderRun
{
    Vocoder vocoder;
    double rate;

    // prepare runs before configure, because prepare forces the next configure to recompute the
    // bands.
    explicit VocoderRun (double sampleRate, int bands, float shift = 0.0f, float q = 0.5f) : rate (sampleRate)
    {
        vocoder.prepare ((float) sampleRate);
        vocoder.configure (bands, shift, q);
    }

    // The vocoder is fed in blocks of 64 samples, with a shorter last block when the length is not
    // a multiple of 64. The modulator must be at least as long as the carrier, since both are read
    // at the same offsets.
    std::vector<float> run (const std::vector<float>& carrier, const std::vector<float>& modulator,
                            float attack = 0.005f, float release = 0.06f, float sibilance = 0.0f)
    {
        std::vector<float> out (carrier.size());
        for (size_t start = 0; start < carrier.size(); start += 64)
        {
            const int n = (int) std::min<size_t> (64, carrier.size() - start);
            vocoder.process (carrier.data() + start, modulator.data() + start, out.data() + start, n, attack, release,
                             sibilance);
        }
        return out;
    }
};

std::vector<float> sumOfSines (const std::vector<double>& frequencies, int length, double rate, double amplitude)
{
    std::vector<float> x ((size_t) length, 0.0f);
    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        // Each tone starts 0.7 radians later in phase than the one before, so the tones do not all
        // start at the same phase.
        const std::vector<float> s = sine (length, frequencies[k], rate, amplitude, 0.7 * (double) k);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] += s[(size_t) i];
    }
    return x;
}
} // namespace

TEST (VocoderLayout, DampingAndOutputGainForBandCountAndQ)
{
    // Q of a single stage is 1 / k.
    struct Case
    {
        int bands;
        float q;
        double expectedQ, bandGain;
    };
    // A request for 3 bands is raised to 4, so its expected damping uses 62.5^(1/3), the ratio
    // between neighbours when there are 4 bands.
    const Case cases[] = {
        { 16, 0.5f, 1.0 / 0.19754, 3.19758 },
        { 8, 0.0f, 1.00, 3.47851 },
        { 8, 1.0f, 3.67, 3.52 * 1.58113883 },
        { 20, 0.5f, 1.0 / ((std::pow (62.5, 1.0 / 19) - 1) / (std::pow (62.5, 0.5 / 19) * 1.4)), 2.86 },
        { 3, 0.5f, 1.0 / ((std::pow (62.5, 1.0 / 3) - 1) / (std::pow (62.5, 0.5 / 3) * 1.4)), std::sqrt (5.0) * 2.86 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bands << " bands, q " << c.q);
        Vocoder v;
        v.prepare (48000.0f);
        v.configure (c.bands, 0.0f, c.q);
        // The band count has a floor of 4 and no other change for the counts tested here.
        EXPECT_EQ (v.bandCount, std::max (c.bands, 4));
        // The tolerance is 0.2 % of the expected Q.
        EXPECT_NEAR (1.0 / v.bands[0].analysis[0].k, c.expectedQ, c.expectedQ * 0.002);
        EXPECT_NEAR (v.bandGain, c.bandGain, 1e-4);
    }
}

TEST (VocoderLayout, BandCentresSpanFrom120HzTo7500Hz)
{
    const double rate = 48000.0;
    // The tables give the 8- and 16-band centres rounded to 0.1 Hz. Counts of 12 and 20 take the
    // formula, which the tables agree with.
    const std::vector<double> centres8 = { 120.0, 216.6, 391.1, 706.1, 1274.7, 2301.2, 4154.4, 7500.0 };
    const std::vector<double> centres16 = { 120.0,  158.1,  208.3,  274.4,  361.5,  476.2,  627.4,  826.5,
                                            1088.9, 1434.5, 1889.9, 2489.8, 3280.1, 4321.3, 5692.9, 7500.0 };

    for (int bands : { 8, 12, 16, 20 })
    {
        Vocoder v;
        v.prepare ((float) rate);
        v.configure (bands, 0.0f, 0.5f);

        for (int b = 0; b < bands; ++b)
        {
            double centre = expectedCentre (b, bands);
            // The rounded table values are within the 1e-3 gain tolerance of the exact centres,
            // because the peak is flat at its top.
            if (bands == 8)
                centre = centres8[(size_t) b];
            if (bands == 16)
                centre = centres16[(size_t) b];
            SCOPED_TRACE (testing::Message() << bands << " bands, band " << b << " at " << centre << " Hz");

            // Unity gain at the centre and less on either side, for analysis and synthesis alike.
            for (const auto* pair : { &v.bands[b].analysis, &v.bands[b].synthesis })
            {
                EXPECT_NEAR (pairGain (*pair, centre, rate), 1.0, 1e-3);
                // A step of 2 % off the centre in either direction must already lower the gain
                // below 0.995, which pins the centre down on both sides.
                EXPECT_LT (pairGain (*pair, centre * 1.02, rate), 0.995);
                EXPECT_LT (pairGain (*pair, centre / 1.02, rate), 0.995);
            }
        }
    }
}

TEST (VocoderLayout, ShiftMovesTheSynthesisBandsWithinTheirLimits)
{
    struct Case
    {
        double rate;
        float shift;
        int band;
        double expected;
    };
    // A shift of 1 doubles a synthesis centre and a shift of -1 halves it. Band 15 moves from 7500
    // Hz to 15000 Hz, but at 32 kHz it stops at 0.42 * 32000 = 13440 Hz. Band 0 moves from 120 Hz
    // to 60 Hz, and band 4 moves up by 2^0.5.
    const Case cases[] = {
        { 48000.0, 1.0f, 15, 15000.0 },
        { 32000.0, 1.0f, 15, 13440.0 }, // held at 0.42 of the rate
        { 48000.0, -1.0f, 0, 60.0 },
        { 48000.0, 0.5f, 4, 361.5 * 1.41421356 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, shift " << c.shift << ", band " << c.band);
        Vocoder v;
        v.prepare ((float) c.rate);
        v.configure (16, c.shift, 0.5f);
        // The tolerance is 2e-3 because the band-4 reference is built from a rounded table value.
        EXPECT_NEAR (pairGain (v.bands[c.band].synthesis, c.expected, c.rate), 1.0, 2e-3);
        EXPECT_LT (pairGain (v.bands[c.band].synthesis, c.expected * 1.02, c.rate), 0.995);
        EXPECT_LT (pairGain (v.bands[c.band].synthesis, c.expected / 1.02, c.rate), 0.995);
        // The analysis band stays where it was.
        EXPECT_NEAR (pairGain (v.bands[c.band].analysis, expectedCentre (c.band, 16), c.rate), 1.0, 2e-3);
    }
}

TEST (VocoderLayout, ConfigureRecomputesOnlyOnARealChange)
{
    Vocoder v;
    v.prepare (48000.0f);
    v.configure (16, 0.25f, 0.5f);
    const float g = v.bands[3].synthesis[0].g;

    v.configure (16, 0.25f, 0.5f);
    // A change in shift of 0.0005 is ignored. The coefficient stays unchanged and the stored shift
    // stays at the first value.
    v.configure (16, 0.2505f, 0.5f);
    EXPECT_EQ (v.bands[3].synthesis[0].g, g);
    EXPECT_EQ (v.lastShift, 0.25f);

    // A change of 0.002 counts as real, and a larger shift raises the synthesis coefficient.
    v.configure (16, 0.252f, 0.5f);
    EXPECT_GT (v.bands[3].synthesis[0].g, g);

    // prepare forces the next configure to recompute, even with the same values.
    v.prepare (96000.0f);
    v.configure (16, 0.252f, 0.5f);
    // The same centre at twice the rate is a smaller fraction of the rate, which gives a smaller
    // coefficient than at 48 kHz.
    EXPECT_LT (v.bands[3].synthesis[0].g, g);
}

class VocoderSignal : public FlushedTest
{};

TEST_F (VocoderSignal, ModulatorToneOpensOnlyTheMatchingCarrierBand)
{
    const double rate = 48000.0;
    const int bands = 16;
    std::vector<double> centres;
    for (int b = 0; b < bands; ++b)
        centres.push_back (expectedCentre (b, bands));

    const int length = (int) rate;
    // The carrier holds one tone of amplitude 0.05 at every band centre, so each band has its own
    // tone to let through.
    const std::vector<float> carrier = sumOfSines (centres, length, rate, 0.05);

    for (int active : { 0, 5, 10, 15 })
    {
        SCOPED_TRACE (active);
        VocoderRun run (rate, bands);
        // Levels are measured over the second half of the second, well after the envelopes have
        // settled.
        const std::vector<float> out = run.run (carrier, sine (length, centres[(size_t) active], rate, 0.5));

        std::vector<double> level;
        for (double f : centres)
            level.push_back (toneAmplitude (out, length / 2, length / 2, f, rate));

        EXPECT_GT (level[(size_t) active], 0.02);
        for (int b = 0; b < bands; ++b)
        {
            const int distance = std::abs (b - active);
            if (distance == 1)
            {
                // The direct neighbours are allowed up to 15 % of the active band because their
                // skirts overlap the active band's tone. Bands further away must stay below 3 %.
                EXPECT_LT (level[(size_t) b], 0.15 * level[(size_t) active]) << "neighbour " << b;
            }
            else if (distance > 1)
            {
                EXPECT_LT (level[(size_t) b], 0.03 * level[(size_t) active]) << "band " << b;
            }
        }
    }
}

TEST_F (VocoderSignal, FormantShiftMovesTheOpenedBand)
{
    const double rate = 48000.0;
    const int bands = 16, active = 6;
    const int length = (int) rate;

    for (float shift : { 1.0f, -1.0f, 0.5f })
    {
        SCOPED_TRACE (shift);
        // The carrier holds one tone at every shifted band centre.
        std::vector<double> shifted;
        for (int b = 0; b < bands; ++b)
            shifted.push_back (std::exp2 ((double) shift) * expectedCentre (b, bands));

        VocoderRun run (rate, bands, shift);
        const std::vector<float> out = run.run (sumOfSines (shifted, length, rate, 0.05),
                                                sine (length, expectedCentre (active, bands), rate, 0.5));

        const double opened = toneAmplitude (out, length / 2, length / 2, shifted[(size_t) active], rate);
        EXPECT_GT (opened, 0.02);
        for (int b = 0; b < bands; ++b)
            if (b != active)
            {
                EXPECT_LT (toneAmplitude (out, length / 2, length / 2, shifted[(size_t) b], rate), 0.35 * opened) << b;
            }
    }
}

TEST_F (VocoderSignal, SilentModulatorFadesWithTheReleaseTime)
{
    const double rate = 48000.0;
    const double centre = expectedCentre (8, 16);

    // release 0 acts as 5 ms.
    for (float release : { 0.05f, 0.0f })
    {
        SCOPED_TRACE (release);
        // A release of 0 is clamped to 5 ms. For a release of 0.05 the silent part lasts 12 * 0.05
        // = 0.6 s; for 5 ms it lasts 0.06 s.
        const double tau = std::max (release, 0.005f);
        const int on = (int) (0.5 * rate), off = (int) (12 * tau * rate);
        std::vector<float> modulator = sine (on + off, centre, rate, 0.5);
        std::fill (modulator.begin() + on, modulator.end(), 0.0f);

        VocoderRun run (rate, 16);
        const std::vector<float> out = run.run (sine (on + off, centre, rate, 0.2), modulator, 0.005f, release);

        // The level is read in a 2 ms window (96 samples) centred on the given time after the
        // modulator stops.
        const int window = (int) (0.002 * rate);
        auto levelAt = [&] (double seconds)
        { return toneAmplitude (out, on + (int) (seconds * rate) - window / 2, window, centre, rate); };
        // An amplitude that decays as exp(-t / tau) falls by exp(-2), about 0.135, between tau and
        // 3 tau. A 20 % margin is allowed.
        const double ratio = levelAt (3 * tau) / levelAt (tau);
        EXPECT_NEAR (ratio, std::exp (-2.0), 0.2 * std::exp (-2.0));
        // By 12 tau an exponential decay is down to about 6e-6, so the tail must lie below 1e-4 of
        // the level when the modulator stopped.
        EXPECT_LT (rms (out, on + off - window, window), 1e-4 * levelAt (0.0));
    }
}

TEST_F (VocoderSignal, SibilancePathAddsHighPassedHissThatFollowsTheHighBand)
{
    const double rate = 48000.0;
    const int length = (int) rate;
    // The carrier is silent, so anything in the output can only come from the sibilance path.
    const std::vector<float> silence ((size_t) length, 0.0f);

    auto hiss = [&] (double modulatorFrequency, float sibilance)
    {
        VocoderRun run (rate, 16);
        return run.run (silence, sine (length, modulatorFrequency, rate, 0.5), 0.005f, 0.06f, sibilance);
    };

    const std::vector<float> sibilant = hiss (8000.0, 0.4f);
    const double level = rms (sibilant, length / 2, length / 2);
    EXPECT_GT (level, 0.01);

    // The hiss scales with the sibilance amount and is gone without it.
    EXPECT_NEAR (rms (hiss (8000.0, 0.8f), length / 2, length / 2), 2.0 * level, 1e-3 * level);
    // With no sibilance the whole second is exactly zero, including the start.
    EXPECT_EQ (rms (hiss (8000.0, 0.0f), 0, length), 0.0);

    // A low modulator has little high band and so raises little hiss.
    EXPECT_LT (rms (hiss (300.0, 0.4f), length / 2, length / 2), 0.1 * level);

    // The hiss itself lies above 4.5 kHz: a 1 kHz four-pole low-pass keeps almost nothing of it.
    std::vector<float> low (sibilant);
    // Four separate one-pole low-passes at 1 kHz in series, each starting from rest, make a
    // four-pole low-pass.
    for (int pass = 0; pass < 4; ++pass)
    {
        OnePole pole;
        const float g = onePoleCoefficient (1000.0f, (float) rate);
        for (float& x : low)
            x = pole.process (x, g);
    }
    EXPECT_LT (rms (low, length / 2, length / 2), 0.05 * level);
}

namespace
{
bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace

TEST_F (VocoderSignal, AStateThatStopsBeingFiniteStartsAgainFromRest)
{
    const double rate = 48000.0;
    const double centre = expectedCentre (8, 16);
    const int block = 64, length = (int) (0.25 * rate);
    const std::vector<float> carrier = sine (length, centre, rate, 0.2);
    const std::vector<float> modulator = sine (length, centre, rate, 0.5);

    VocoderRun reference (rate, 16);
    const double level = rms (reference.run (carrier, modulator), length / 2, length / 2);
    ASSERT_GT (level, 0.01);

    // Both NaN and infinity are tried, each on a vocoder that has first run normally for a quarter
    // second.
    for (const float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        VocoderRun run (rate, 16);
        run.run (carrier, modulator);

        // One call with a sample that is no finite number: that call's output is silent rather
        // than poisoned, so nothing after the vocoder takes it in.
        std::vector<float> bad (modulator.begin(), modulator.begin() + block);
        // A single bad value in the middle of the block is enough to trigger the reset.
        bad[10] = poison;
        std::vector<float> out ((size_t) block);
        // This block is processed with sibilance on (0.4), unlike the runs before and after it.
        run.vocoder.process (carrier.data(), bad.data(), out.data(), block, 0.005f, 0.06f, 0.4f);
        EXPECT_TRUE (allFinite (out));

        // From the next call on it vocodes again at its old level.
        const std::vector<float> after = run.run (carrier, modulator);
        EXPECT_TRUE (allFinite (after));
        EXPECT_NEAR (rms (after, length / 2, length / 2), level, 0.05 * level);
    }
}

TEST_F (VocoderSignal, PrepareStartsFromRest)
{
    const double rate = 48000.0;
    const int length = 4800;
    const std::vector<float> carrier = sine (length, 1000.0, rate, 0.2);
    const std::vector<float> silence ((size_t) length, 0.0f);

    // States as a loud burst leaves them: after prepare a silent modulator gives silence at once.
    VocoderRun run (rate, 16);
    // The envelopes, the filter states and the sibilance and noise smoothers are all loaded with
    // large values. This makes any state that prepare fails to clear show up as nonzero output.
    for (auto& band : run.vocoder.bands)
    {
        band.envelope = 50.0f;
        band.analysis[0].ic1eq = band.synthesis[1].ic2eq = 20.0f;
    }
    run.vocoder.sibilanceEnvelope = 40.0f;
    run.vocoder.sibilanceLowpass = 30.0f;
    run.vocoder.noiseLowpass = 0.5f;

    run.vocoder.prepare ((float) rate);
    // configure is needed again after prepare, which forces the bands to be recomputed.
    run.vocoder.configure (16, 0.0f, 0.5f);
    const std::vector<float> out = run.run (carrier, silence, 0.005f, 0.06f, 0.4f);
    // An exactly zero output means no stored value leaks through, not even a decaying one.
    EXPECT_EQ (rms (out, 0, length), 0.0);
}
