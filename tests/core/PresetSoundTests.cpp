// Every factory preset through the whole processor: it sounds (with a held note, with none for
// the self-playing ones, with a voice or a guitar on the input for those that listen to it), its
// output stays finite and below full scale, and a preset played from the keys is silent while no
// key is held.
#include <gtest/gtest.h>

#include "../../tools/render/PresetRender.h"
#include "PresetTestSupport.h"

namespace
{
// The loudest 50 ms of the rendering without its DC part, in dBFS.
double loudestWindowDb (const presetrender::Rendering& r)
{
    const size_t window = (size_t) (0.05 * r.sampleRate);
    double loudest = 0.0;
    for (const auto* channel : { &r.left, &r.right })
    {
        for (size_t start = 0; start + window <= channel->size(); start += window / 2)
        {
            double sum = 0.0, squares = 0.0;
            for (size_t i = start; i < start + window; ++i)
            {
                sum += (*channel)[i];
                squares += (double) (*channel)[i] * (*channel)[i];
            }
            const double mean = sum / (double) window;
            loudest = juce::jmax (loudest, squares / (double) window - mean * mean);
        }
    }
    return presetrender::toDb (std::sqrt (juce::jmax (0.0, loudest)));
}

TEST (PresetRenderMeasures, WindowLevelsFindTheLoudestBurst)
{
    // Windows of 100 samples every 50 samples over 1000 samples: a burst of 0.5 on the left from
    // 300 to 399 fills the window at 300 and half of those at 250 and 350.
    presetrender::Rendering r;
    r.left.assign (1000, 0.0f);
    r.right.assign (1000, 0.0f);
    for (size_t i = 300; i < 400; ++i)
        r.left[i] = 0.5f;
    r.right[320] = 0.125f;

    const auto levels = presetrender::windowLevels (r, 100, 50);
    ASSERT_EQ (levels.energies.size(), 19u);
    EXPECT_EQ (levels.loudestStart, 300u);
    EXPECT_DOUBLE_EQ (levels.loudestEnergy, 100 * 0.25 + 0.015625);
    EXPECT_DOUBLE_EQ (levels.energies[5], 50 * 0.25 + 0.015625);
    EXPECT_DOUBLE_EQ (levels.energies[7], 50 * 0.25);

    const auto tooShort = presetrender::windowLevels (r, 1001, 50);
    EXPECT_TRUE (tooShort.energies.empty());
    EXPECT_EQ (tooShort.loudestEnergy, -1.0);
}

class FactoryPresetSound : public ::testing::TestWithParam<int>
{
protected:
    Preset preset() const
    {
        MorvaneProcessor p;
        return presetFromVar (p.presets[(size_t) GetParam()].json);
    }
};

std::string testName (const ::testing::TestParamInfo<int>& info)
{
    MorvaneProcessor p;
    return (juce::String (info.param + 1).paddedLeft ('0', 2) + "_"
            + p.presets[(size_t) info.param].name.retainCharacters (
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        .toStdString();
}
} // namespace

TEST_P (FactoryPresetSound, SoundsFiniteAndBelowFullScale)
{
    const auto p = preset();
    const bool selfPlaying = p.category == "Self-Playing";

    presetrender::RenderOptions options;
    options.note = selfPlaying ? -1 : 60;
    options.seconds = selfPlaying ? 4.0 : 1.5;
    options.releaseAt = 1.0;
    if (presetrender::listensToInput (p))
        options.input = p.settings.contains ("voc_on") ? presetrender::InputSignal::voice
                                                       : presetrender::InputSignal::guitar;

    MorvaneProcessor processor;
    const auto rendering = presetrender::render (processor, p, options);
    const auto m = presetrender::measure (rendering);

    EXPECT_TRUE (m.finite);
    EXPECT_LT (m.peak, 1.0f);
    const double loudest = loudestWindowDb (rendering);
    EXPECT_GT (loudest, -30.0) << p.name;
}

// The presets that are played from the keys (all but the self-playing ones).
std::vector<int> keyboardPresets()
{
    MorvaneProcessor p;
    std::vector<int> indexes;
    for (int i = 0; i < 51; ++i)
        if (p.presets[(size_t) i].category != "Self-Playing")
            indexes.push_back (i);
    return indexes;
}

class KeyboardPresetSound : public FactoryPresetSound
{};

TEST_P (KeyboardPresetSound, IsSilentWhileNoKeyIsHeld)
{
    const auto p = preset();
    ASSERT_NE (p.category, "Self-Playing");

    presetrender::RenderOptions options;
    options.note = -1;
    options.seconds = 1.0;

    MorvaneProcessor processor;
    const auto m = presetrender::measure (presetrender::render (processor, p, options));
    EXPECT_TRUE (m.finite);
    EXPECT_LT (m.peak, 1.0e-4f) << p.name;
}

INSTANTIATE_TEST_SUITE_P (Factory, FactoryPresetSound, ::testing::Range (0, 51), testName);
INSTANTIATE_TEST_SUITE_P (Factory, KeyboardPresetSound, ::testing::ValuesIn (keyboardPresets()), testName);
