/*
 * Applies the patch rule to cable lists. canJoin and followsPatchRule check jacks against the jack
 * table, and every other function filters through followsPatchRule before it routes, bounds or
 * converts a cable. routingOf turns a list into a per-input source table, withCablePlugged and
 * boundedPatch reshape lists, and cablesFromVar and cablesToVar move lists to and from JSON by
 * jack identifier, the reader passing its result through boundedPatch.
 */
#include "PatchRule.h"

#include <algorithm>

namespace
{
// The keys of a cable in JSON, made once: a long list would look each up in JUCE's pool of names
// for every cable.
const juce::Identifier& srcKey()
{
    static const juce::Identifier key ("src");
    return key;
}

const juce::Identifier& dstKey()
{
    static const juce::Identifier key ("dst");
    return key;
}

const juce::Identifier& colorKey()
{
    static const juce::Identifier key ("color");
    return key;
}
} // namespace

int cableColourIndex (const juce::String& colour) noexcept
{
    for (int i = 0; i < numCableColours; ++i)
        if (colour == cableColourNames[i])
            return i;
    return -1;
}

bool canJoin (int jackA, int jackB) noexcept
{
    // Both range checks run first, so jackInfos is indexed only with valid jack numbers; the test
    // is symmetric, so output-then-input and input-then-output both pass.
    return isJackNumber (jackA) && isJackNumber (jackB) && jackInfos[jackA].isOutput != jackInfos[jackB].isOutput;
}

bool followsPatchRule (const Cable& cable) noexcept
{
    // canJoin already ensures one output and one input, so checking src alone fixes the direction.
    return canJoin (cable.src, cable.dst) && jackInfos[cable.src].isOutput;
}

RoutingTable routingOf (const std::vector<Cable>& cables) noexcept
{
    RoutingTable table;
    // -1 marks an unfed jack; output jacks always stay -1, since only a dst, which is an input, is
    // ever written.
    table.fill (-1);
    for (const auto& cable : cables)
        if (followsPatchRule (cable))
            table[(size_t) cable.dst] = (int8_t) cable.src;
    return table;
}

std::vector<Cable> withCablePlugged (std::vector<Cable> cables, const Cable& added)
{
    cables.erase (std::remove_if (cables.begin(), cables.end(),
                                  [&added] (const Cable& c) { return c.dst == added.dst; }),
                  cables.end());
    cables.push_back (added);
    return cables;
}

std::vector<Cable> boundedPatch (std::vector<Cable> cables)
{
    for (auto& cable : cables)
        if (cable.color.length() > maxCableColourLength)
            cable.color = cable.color.substring (0, maxCableColourLength);

    // Within the bound, cables that repeat an input are kept as they are.
    if ((int) cables.size() <= maxPatchCables)
        return cables;

    // The last cable into each input, found from the end, kept in list order.
    std::vector<Cable> routed;
    std::array<bool, numJacks> fed {};
    // Walking from the end meets each input's winning cable first: for A then B both into one
    // input, B marks it fed and A is skipped.
    for (auto c = cables.rbegin(); c != cables.rend(); ++c)
    {
        if (followsPatchRule (*c) && ! fed[(size_t) c->dst])
        {
            fed[(size_t) c->dst] = true;
            routed.push_back (std::move (*c));
        }
    }
    std::reverse (routed.begin(), routed.end());
    return routed;
}

std::vector<Cable> cablesFromVar (const juce::var& list)
{
    std::vector<Cable> cables;
    if (const auto* elements = list.getArray())
    {
        for (const auto& element : *elements)
        {
            const Cable cable { findJack (element.getProperty (srcKey(), {}).toString().toRawUTF8()),
                                findJack (element.getProperty (dstKey(), {}).toString().toRawUTF8()),
                                element.getProperty (colorKey(), Cable().color).toString() };
            if (followsPatchRule (cable))
                cables.push_back (cable);
        }
    }
    // Rule-breaking cables are already gone, so a list over the bound loses only cables whose
    // input a later cable feeds.
    return boundedPatch (std::move (cables));
}

juce::var cablesToVar (const std::vector<Cable>& cables)
{
    juce::Array<juce::var> list;
    for (const auto& cable : cables)
    {
        if (! followsPatchRule (cable))
            continue;

        auto* entry = new juce::DynamicObject();
        entry->setProperty (srcKey(), jackInfos[cable.src].id);
        entry->setProperty (dstKey(), jackInfos[cable.dst].id);
        entry->setProperty (colorKey(), cable.color);
        list.add (juce::var (entry));
    }
    return list;
}
