// The bounds of the patch rule on the processor's own path: what setCables keeps of lists at and
// beyond the bound, and of long colour names.
#include <gtest/gtest.h>

#include "MorvaneProcessor.h"

namespace
{
Cable cable (const char* src, const char* dst, const juce::String& colour = "red")
{
    return { findJack (src), findJack (dst), colour };
}

RoutingTable routingNow (const MorvaneProcessor& p)
{
    RoutingTable table;
    for (int i = 0; i < numJacks; ++i)
        table[(size_t) i] = p.routing[i].load();
    return table;
}

// A list of the given length that patches every input many times over, from every output, in all
// six colours, with cables that break the rule among them.
std::vector<Cable> crowdedPatch (int length)
{
    std::vector<int> outputs, inputs;
    for (int j = 0; j < numJacks; ++j)
        (jackInfos[j].isOutput ? outputs : inputs).push_back (j);

    std::vector<Cable> list;
    for (int i = 0; i < length; ++i)
    {
        if (i % 17 == 5)
            list.push_back (
                { inputs[(size_t) i % inputs.size()], outputs[(size_t) i % outputs.size()], "red" }); // the wrong way
        else
            list.push_back ({ outputs[(size_t) (i * 7) % outputs.size()], inputs[(size_t) i % inputs.size()],
                              cableColourNames[i % numCableColours] });
    }
    return list;
}
} // namespace

TEST (PatchBounds, AListWithinTheBoundIsKeptAsGivenAndALongerOneKeepsItsRouting)
{
    for (const int length : { 20, maxPatchCables, maxPatchCables + 1, 10000 })
    {
        SCOPED_TRACE (length);
        const auto list = crowdedPatch (length);
        MorvaneProcessor p;
        p.setCables (list);
        EXPECT_EQ (routingNow (p), routingOf (list)) << "the patch sounds as the list says";

        if (length <= maxPatchCables)
        {
            EXPECT_EQ (p.cables, list);
            continue;
        }

        // Only the cable that feeds each input is left, in the order of the list.
        ASSERT_EQ (p.cables.size(), 15u);
        std::vector<Cable> routed;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const bool later = std::any_of (list.begin() + (std::ptrdiff_t) i + 1, list.end(),
                                            [&] (const Cable& c)
                                            { return followsPatchRule (c) && c.dst == list[i].dst; });
            if (followsPatchRule (list[i]) && ! later)
                routed.push_back (list[i]);
        }
        EXPECT_EQ (p.cables, routed);
    }
}

TEST (PatchBounds, ColourNamesAreCutToTheirBound)
{
    const auto atBound = juce::String::repeatedString ("x", maxCableColourLength);
    MorvaneProcessor p;
    p.setCables ({ cable ("mg_tri_out", "total_in", atBound), cable ("eg1_out", "freq_in", atBound + "yz"),
                   cable ("wheel_out", "gain_in", "purple") });
    ASSERT_EQ (p.cables.size(), 3u);
    EXPECT_EQ (p.cables[0].color, atBound);
    EXPECT_EQ (p.cables[1].color, atBound);
    EXPECT_EQ (p.cables[2].color, "purple");
}
