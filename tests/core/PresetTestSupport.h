#pragma once
// Shared by the preset, state and fuzz tests: a private home folder per test (the user preset
// folder lies under it) and small helpers.

#include <gtest/gtest.h>

#include "MorvaneProcessor.h"
#include "TemporaryHome.h"

namespace presettest
{
// A fixture whose tests run with their own empty home folder.
class WithTemporaryHome : public ::testing::Test
{
protected:
    TemporaryHome home;

    juce::File userFolder() const { return home.folder.getChildFile (".config/Fenwright/Morvane/Presets"); }

    void writeUserFile (const juce::String& name, const juce::String& text) const
    {
        userFolder().createDirectory();
        ASSERT_TRUE (userFolder().getChildFile (name).replaceWithText (text, false, false, "\n")) << name;
    }
};

inline juce::RangedAudioParameter& parameter (MorvaneProcessor& p, const char* id)
{
    auto* found = p.parameters.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

inline float plainValue (MorvaneProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

inline void setPlain (MorvaneProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

// All 67 raw parameter values in parameter order.
inline std::vector<float> allValues (MorvaneProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < numKnobs; ++i)
        values.push_back (p.knobParams[i]->load());
    for (auto* setting : p.settingParams)
        values.push_back (setting->load());
    return values;
}

inline juce::MemoryBlock stateOf (MorvaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Every parameter holds a finite value inside its range, and every cable runs from an output
// jack to an input jack of the table.
inline void expectSaneProcessor (MorvaneProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        const float value = ranged->convertFrom0to1 (ranged->getValue());
        ASSERT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();
        ASSERT_GE (value, range.start) << ranged->getParameterID();
        ASSERT_LE (value, range.end) << ranged->getParameterID();
    }
    for (const auto& cable : p.cables)
    {
        ASSERT_TRUE (cable.src >= 0 && cable.src < numJacks && jackInfos[cable.src].isOutput);
        ASSERT_TRUE (cable.dst >= 0 && cable.dst < numJacks && ! jackInfos[cable.dst].isOutput);
    }
}
} // namespace presettest

namespace juce
{
// Readable failure messages for the JUCE types the tests compare.
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; }
inline void PrintTo (const String& s, std::ostream* os) { *os << "\"" << s << "\""; }
inline void PrintTo (const File& f, std::ostream* os) { *os << f.getFullPathName(); }
} // namespace juce
