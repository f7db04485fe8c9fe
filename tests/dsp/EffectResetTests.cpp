// The effect blocks' reset: after it a block that has been playing answers exactly as one fresh
// from prepare, at the same rate and with its lines still sized.
#include "EffectsTestSupport.h"

#include "PingPongDelay.h"
#include "PlateReverb.h"
#include "Vocoder.h"

#include <algorithm>
#include <array>

using namespace fxtest;

namespace
{
constexpr float rate = 48000.0f;

// The stereo answer of a block to a unit impulse on both inputs, left then right, in 64-sample
// calls; or to a burst of loud noise when `burst` is set.
template <class Block, class Run>
std::vector<float> answer (Block& block, Run run, bool burst = false)
{
    const int length = (int) (0.25f * rate);
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    XorShift32 noise (7u);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = burst ? noise.nextSigned (4.656613e-10f) : (i == 0 ? 1.0f : 0.0f);
        right[(size_t) i] = burst ? noise.nextSigned (4.656613e-10f) : left[(size_t) i];
    }
    for (int start = 0; start < length; start += 64)
        run (block, left.data() + start, right.data() + start, std::min (64, length - start));
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

template <class Block, class Run>
void expectResetReturnsToRest (Run run)
{
    Block fresh;
    fresh.prepare (rate);
    const std::vector<float> reference = answer (fresh, run);

    Block played;
    played.prepare (rate);
    answer (played, run, true);
    Block notReset = played;
    played.reset();

    EXPECT_EQ (answer (played, run), reference);
    EXPECT_NE (answer (notReset, run), reference); // the burst would still sound without it
}
} // namespace

TEST (EffectReset, PingPongDelayForgetsItsEchoesAndItsGlide)
{
    expectResetReturnsToRest<PingPongDelay> ([] (PingPongDelay& delay, float* left, float* right, int n)
                                             { delay.process (left, right, n, 0.05f, 0.7f, 0.5f, 0.8f); });
}

TEST (EffectReset, PlateReverbForgetsItsTail)
{
    expectResetReturnsToRest<PlateReverb> ([] (PlateReverb& reverb, float* left, float* right, int n)
                                           { reverb.process (left, right, n, 0.9f, 0.3f, 1.0f); });
}

TEST (EffectReset, VocoderForgetsItsEnvelopesAndFilters)
{
    // Without sibilance the noise generator, which runs on, does not reach the output.
    expectResetReturnsToRest<Vocoder> (
        [] (Vocoder& vocoder, float* carrier, float* modulator, int n)
        {
        std::array<float, 64> out {};
        vocoder.configure (16, 0.0f, 0.5f);
        vocoder.process (carrier, modulator, out.data(), n, 0.005f, 0.2f, 0.0f);
        std::copy (out.begin(), out.begin() + n, carrier);
        std::copy (out.begin(), out.begin() + n, modulator);
    });
}

TEST (EffectReset, DelayLineClearsButKeepsItsSize)
{
    DelayLine line;
    line.prepare (100);
    for (int i = 0; i < 130; ++i)
        line.write (1.0f + (float) i);
    line.reset();

    EXPECT_EQ (line.size(), 100);
    EXPECT_EQ (line.writePos, 0);
    EXPECT_EQ (std::count (line.buffer.begin(), line.buffer.end(), 0.0f), 100);

    line.prepare (0); // a line holds at least one sample
    EXPECT_EQ (line.size(), 1);
}
