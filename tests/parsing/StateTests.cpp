// The saved state: its bytes, save and restore, and state bytes that must change nothing.
#include <gtest/gtest.h>

#include "../core/PresetTestSupport.h"
#include "UntrustedInput.h"
#include "WrittenTexts.h"

using namespace presettest;

namespace
{
// The state wrapper around an XML text: magic, length of the text, the text, a zero byte.
juce::MemoryBlock wrap (const juce::String& xml, juce::uint32 magic = 0x21324356, int lengthAdjust = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt ((int) xml.getNumBytesAsUTF8() + lengthAdjust);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::String xmlText (const juce::MemoryBlock& state)
{
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}

void restore (MorvaneProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

// A sound unlike the first factory preset, with every kind of value changed.
void makeDistinctSound (MorvaneProcessor& p)
{
    p.loadPreset (33);
    setPlain (p, "vco1_wave", 3.0f);
    setPlain (p, "lpf_cutoff", 0.321f);
    setPlain (p, "volume", 0.45f);
    setPlain (p, "voices", 5.0f);
    setPlain (p, "detune", 33.3f);
    setPlain (p, "quality", 1.0f);
    setPlain (p, "output", -7.5f);
    setPlain (p, "midi_out", 3.0f);
    setPlain (p, "bend_range", 12.0f);
    p.setCables ({ { findJack ("esp_fv_out"), findJack ("vco12_cv_in"), "green" },
                   { findJack ("wheel_out"), findJack ("total_in"), "black" },
                   { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "chartreuse" } });
    p.currentPresetName = "Distinct \"<&>\" ~";
}
} // namespace

TEST (SavedState, BytesAreTheWrappedOneLineParameterTree)
{
    MorvaneProcessor p;
    const auto state = stateOf (p);
    ASSERT_GT (state.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (state.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const auto text = xmlText (state);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Morvane "));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Morvane");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Synthe Bass");
    EXPECT_EQ (xml->getStringAttribute ("cables"), R"([{"src": "wheel_out", "dst": "total_in", "color": "red"}])");

    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));
    EXPECT_EQ (ids.size(), 67);
    for (int i = 0; i < numKnobs; ++i)
        EXPECT_TRUE (ids.contains (knobInfos[i].id));
    for (const auto& row : settingInfos())
        EXPECT_TRUE (ids.contains (row.id));

    p.setCables ({});
    EXPECT_EQ (juce::parseXML (xmlText (stateOf (p)))->getStringAttribute ("cables"), "[]");
}

TEST (SavedState, RestoringGivesBackEverythingButTheProgram)
{
    MorvaneProcessor source;
    makeDistinctSound (source);
    const auto state = stateOf (source);
    const auto values = allValues (source);

    MorvaneProcessor target;
    target.loadPreset (7);
    int cableCalls = 0, presetCalls = 0;
    target.onCablesChanged = [&] { ++cableCalls; };
    target.onPresetChanged = [&] { ++presetCalls; };
    restore (target, state);

    EXPECT_EQ (allValues (target), values);
    EXPECT_EQ (target.currentPresetName, source.currentPresetName);
    EXPECT_EQ (target.cables, source.cables);
    EXPECT_EQ (target.routing[findJack ("vco12_cv_in")].load(), findJack ("esp_fv_out"));
    EXPECT_EQ (target.getCurrentProgram(), 7);
    EXPECT_EQ (target.presets.size(), 51u);
    EXPECT_EQ (cableCalls, 1);
    EXPECT_EQ (presetCalls, 1);

    // Saving again gives the same name and cables, and the same bytes.
    const auto again = stateOf (target);
    const auto first = juce::parseXML (xmlText (state)), second = juce::parseXML (xmlText (again));
    EXPECT_EQ (second->getStringAttribute ("presetName"), first->getStringAttribute ("presetName"));
    EXPECT_EQ (second->getStringAttribute ("cables"), first->getStringAttribute ("cables"));
    EXPECT_EQ (again, state);
}

TEST (SavedState, EveryNameAndColourTheWriterEscapesReadsBack)
{
    for (const auto& text : writtentexts::awkwardTexts())
    {
        SCOPED_TRACE (writtentexts::codePoints (text).toStdString());
        MorvaneProcessor source;
        source.currentPresetName = "Name " + text;
        source.setCables ({ { findJack ("wheel_out"), findJack ("total_in"), text },
                            { findJack ("white_out"), findJack ("sh_in"), "c " + text } });
        const auto state = stateOf (source);

        MorvaneProcessor target;
        restore (target, state);
        EXPECT_EQ (target.currentPresetName, source.currentPresetName);
        EXPECT_EQ (target.cables, source.cables);
        EXPECT_EQ (stateOf (target), state);
    }
}

TEST (SavedState, ARestoredStateReplacesThePresetLoadedAtConstruction)
{
    MorvaneProcessor source;
    makeDistinctSound (source);
    const auto state = stateOf (source);

    MorvaneProcessor p; // as at start-up: "Synthe Bass" is loaded, then the stored state arrives
    ASSERT_EQ (p.currentPresetName, "Synthe Bass");
    restore (p, state);
    EXPECT_EQ (p.currentPresetName, source.currentPresetName);
    EXPECT_EQ (p.cables.size(), 3u);
    EXPECT_EQ (plainValue (p, "vco1_wave"), 3.0f);
    EXPECT_EQ (plainValue (p, "voices"), 5.0f);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // The next save holds the restored sound, not the preset.
    EXPECT_EQ (stateOf (p), state);
}

TEST (SavedState, BytesThatAreNoStateChangeNothing)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    const auto good = stateOf (p);
    const auto goodText = xmlText (good);

    juce::MemoryBlock negativeLength = good;
    static_cast<juce::uint8*> (negativeLength.getData())[7] = 0x80;

    const std::vector<juce::MemoryBlock> bad = {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), 8), // the header alone
        juce::MemoryBlock (good.getData(), 4),
        wrap (goodText, 0x21324357), // another magic
        wrap (goodText, 0, 0),
        wrap (goodText, 0x21324356, -(int) goodText.getNumBytesAsUTF8()), // length 0
        negativeLength,
        wrap ("<Morvane presetName=\"x\"><PARAM id=\"volume\" value=\"0.1\"/>"), // broken XML
        wrap ("not xml at all"),
        wrap (""),
        wrap (goodText.substring (0, goodText.length() / 2)),
    };

    int calls = 0;
    p.onCablesChanged = [&] { ++calls; };
    p.onPresetChanged = [&] { ++calls; };

    for (const auto& state : bad)
    {
        restore (p, state);
        EXPECT_EQ (stateOf (p), good) << state.getSize();
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (stateOf (p), good);
    EXPECT_EQ (calls, 0);
}

TEST (SavedState, ALengthBeyondTheDataIsReadToTheEnd)
{
    MorvaneProcessor source;
    makeDistinctSound (source);
    const auto text = xmlText (stateOf (source));

    MorvaneProcessor p;
    const auto longer = wrap (text, 0x21324356, 100000);
    restore (p, longer);
    EXPECT_EQ (p.currentPresetName, source.currentPresetName);
    EXPECT_EQ (allValues (p), allValues (source));
}

TEST (SavedState, MissingAttributesAndBadCablesTakeTheirDefaults)
{
    struct Case
    {
        const char* attributes;
        const char* name;
        size_t cables;
    };
    const Case cases[] = {
        { "", "Init", 0 },
        { "presetName=\"\"", "", 0 },
        { "presetName=\"Named\" cables=\"not json\"", "Named", 0 },
        { "cables=\"{&quot;src&quot;: &quot;wheel_out&quot;}\"", "Init", 0 },
        { "cables=\"[{&quot;src&quot;: &quot;total_in&quot;, &quot;dst&quot;: &quot;wheel_out&quot;},"
          " {&quot;src&quot;: &quot;wheel_out&quot;, &quot;dst&quot;: &quot;total_in&quot;}]\"",
          "Init", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        MorvaneProcessor p;
        int cableCalls = 0, presetCalls = 0;
        p.onCablesChanged = [&] { ++cableCalls; };
        p.onPresetChanged = [&] { ++presetCalls; };
        restore (p, wrap (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Morvane ") + c.attributes
                          + "><PARAM id=\"volume\" value=\"0.125\"/></Morvane>"));
        EXPECT_EQ (p.currentPresetName, c.name);
        EXPECT_EQ (p.cables.size(), c.cables);
        EXPECT_EQ (plainValue (p, "volume"), 0.125f);
        EXPECT_EQ (cableCalls, 1);
        EXPECT_EQ (presetCalls, 1);
        if (c.cables == 0)
        {
            for (int i = 0; i < numJacks; ++i)
                EXPECT_EQ (p.routing[i].load(), -1);
        }

        // "cables" is not kept in the tree, "presetName" is written from the name.
        const auto saved = juce::parseXML (xmlText (stateOf (p)));
        EXPECT_EQ (saved->getStringAttribute ("presetName"), c.name);
    }
}

TEST (SavedState, ParametersMissingFromTheStateTakeTheirDefaults)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    restore (p, wrap ("<Morvane presetName=\"Sparse\"><PARAM id=\"vco1_level\" value=\"0.5\"/></Morvane>"));
    EXPECT_EQ (plainValue (p, "vco1_level"), 0.5f);
    EXPECT_FLOAT_EQ (plainValue (p, "volume"), 0.7f);
    EXPECT_EQ (plainValue (p, "voices"), 0.0f);
    EXPECT_EQ (plainValue (p, "quality"), 0.0f);
    EXPECT_EQ (plainValue (p, "midi_out"), 1.0f);
}

TEST (SavedState, ValuesThatAreNoFiniteNumbersGiveDefaults)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    const auto xml = juce::parseXML (xmlText (stateOf (p)));
    const std::pair<const char*, const char*> poisoned[] = {
        { "volume", "nan" }, { "lpf_cutoff", "inf" }, { "output", "-inf" },   { "detune", "1e999" },
        { "voices", "abc" }, { "dly_fb", "" },        { "vco1_wave", "0x3" }, { "midi_out", "NaN" },
    };
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        for (const auto& [id, value] : poisoned)
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);
    restore (p, wrap (xml->toString (juce::XmlElement::TextFormat().singleLine())));

    EXPECT_FLOAT_EQ (plainValue (p, "volume"), 0.7f);
    EXPECT_EQ (plainValue (p, "lpf_cutoff"), 1.0f);
    EXPECT_EQ (plainValue (p, "output"), 0.0f);
    EXPECT_EQ (plainValue (p, "detune"), 12.0f);
    EXPECT_EQ (plainValue (p, "voices"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "dly_fb"), 0.35f);
    EXPECT_EQ (plainValue (p, "vco1_wave"), 1.0f);
    EXPECT_EQ (plainValue (p, "midi_out"), 1.0f);
    // The rest of the state is restored.
    EXPECT_EQ (plainValue (p, "quality"), 1.0f);
    EXPECT_EQ (plainValue (p, "bend_range"), 12.0f);
    EXPECT_EQ (p.cables.size(), 3u);
    expectSaneProcessor (p);

    // An exponent longer than the reader's integer holds: the default too, not a value read from it.
    for (const char* value : { "0e12345678901", "0.0E+0000099999999999", "1e-99999999999" })
    {
        xml->getChildByAttribute ("id", "volume")->setAttribute ("value", value);
        restore (p, wrap (xml->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_FLOAT_EQ (plainValue (p, "volume"), 0.7f) << value;
    }
}

TEST (SavedState, AForeignRootIsRestoredAndSavedUnderThisProgramsTag)
{
    MorvaneProcessor p;
    restore (
        p,
        wrap (
            "<OtherSynth presetName=\"Foreign\" extra=\"dropped\"><PARAM id=\"volume\" value=\"0.3\"/></OtherSynth>"));
    EXPECT_EQ (p.currentPresetName, "Foreign");
    EXPECT_FLOAT_EQ (plainValue (p, "volume"), 0.3f);

    const auto saved = juce::parseXML (xmlText (stateOf (p)));
    EXPECT_EQ (saved->getTagName(), "Morvane");
    EXPECT_FALSE (saved->hasAttribute ("extra"));
    EXPECT_NE (saved->getChildByName ("PARAM"), nullptr);

    // Parameters keep following the tree after such a restore.
    setPlain (p, "volume", 0.6f);
    MorvaneProcessor q;
    restore (q, stateOf (p));
    EXPECT_FLOAT_EQ (plainValue (q, "volume"), 0.6f);
}

TEST (SavedState, DeeplyNestedCablesTextGivesNoCables)
{
    MorvaneProcessor p;
    const auto cables = juce::String::repeatedString ("[", 100000);
    restore (p, wrap ("<Morvane presetName=\"Deep\" cables=\"" + cables + "\"/>"));
    EXPECT_EQ (p.currentPresetName, "Deep");
    EXPECT_TRUE (p.cables.empty());
}

TEST (SavedState, DeeplyNestedXmlChangesNothing)
{
    MorvaneProcessor p;
    const auto before = stateOf (p);
    const auto deep = "<Morvane presetName=\"Deep\">" + juce::String::repeatedString ("<a>", 200000)
                      + juce::String::repeatedString ("</a>", 200000) + "</Morvane>";
    restore (p, wrap (deep));
    EXPECT_EQ (stateOf (p), before);

    // Closing marks hidden in attribute values, comments, CDATA and processing instructions do
    // not close anything.
    for (const char* level :
         { "<a x=\"/>\" y='</a>'>", "<a><!-- </a> -->", "<a><![CDATA[</a>]]>", "<a><?pi </a> ?>", "<a\n/ >" })
    {
        restore (p, wrap ("<Morvane>" + juce::String::repeatedString (level, 200000) + "</Morvane>"));
        EXPECT_EQ (stateOf (p), before) << level;
    }

    // Moderate nesting is read as before.
    restore (p, wrap ("<Morvane presetName=\"Nested\"><x><x><x><x><x/></x></x></x></x>"
                      "<PARAM id=\"volume\" value=\"0.5\"/></Morvane>"));
    EXPECT_EQ (p.currentPresetName, "Nested");
    EXPECT_EQ (plainValue (p, "volume"), 0.5f);
}

namespace
{
// The state's bytes in a block of exactly their size, so that a reader that runs past the end is
// seen by the address sanitizer.
void restoreExactly (MorvaneProcessor& p, const juce::MemoryBlock& state, size_t cut)
{
    std::vector<char> exact (static_cast<const char*> (state.getData()),
                             static_cast<const char*> (state.getData()) + cut);
    p.setStateInformation (exact.data(), (int) exact.size());
}

// An entity bomb: each level's entity names the one below it ten times.
juce::String entityBomb (int levels)
{
    juce::String dtd = "<!ENTITY e0 \"0123456789\">";
    for (int i = 1; i <= levels; ++i)
        dtd << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10)
            << "\">";
    return "<?xml version=\"1.0\"?><!DOCTYPE Morvane [" + dtd + "]><Morvane presetName=\"&e" + juce::String (levels)
           + ";\"/>";
}
} // namespace

TEST (HostileStates, DocumentTypesProcessingInstructionsAndUnknownEntitiesChangeNothing)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    const auto before = stateOf (p);
    int calls = 0;
    p.onCablesChanged = [&] { ++calls; };
    p.onPresetChanged = [&] { ++calls; };

    const juce::String texts[] = {
        // Self-referencing entities: the reader recursed until the stack ran out.
        "<!DOCTYPE Morvane [<!ENTITY a \"&&a;\">]><Morvane presetName=\"&a;\"/>",
        "<!DOCTYPE Morvane [<!ENTITY a \"&a;\">]><Morvane presetName=\"&a;\"/>",
        // Text right after a processing instruction: the reader looped for ever.
        "<Morvane presetName=\"x\"><?a?>b</Morvane>",
        "<?xml version=\"1.0\"?> <?a?><Morvane presetName=\"x\"/>",
        "<Morvane presetName=\"x\"><PARAM id=\"volume\" value=\"0.1\"/><?pi?></Morvane>",
        // An attribute without "=": the reader ends the tag there and reads on as content.
        "<Morvane><PARAM x\"><?a?>b\"/></Morvane>",
        "<Morvane><PARAM x\"><?a?> \"/></Morvane>",
        "<Morvane presetName=\"x\"><PARAM id=\"volume\" x'><?a?>b'/></Morvane>",
        "<Morvane presetName\"x\"/>",
        // Markup that is not well-formed in other ways.
        "<Morvane presetName=\"x\" presetName=\"y\"/>",
        "<Morvane presetName=\"x\"><PARAM id=\"volume\" value=\"0.1\"></Morvane>",
        "<Morvane presetName=\"x\"/><Morvane presetName=\"y\"/>",
        "<Morvane presetName=\"a<b\"/>",
        entityBomb (4),
        // An entity that names a file.
        "<!DOCTYPE Morvane SYSTEM \"/etc/passwd\"><Morvane presetName=\"&e;\"/>",
        "<!doctype Morvane><Morvane presetName=\"x\"/>",
        "<Morvane presetName=\"x\"><!ELEMENT a ANY></Morvane>",
        // Entities that are not predefined, and character references to no character.
        "<Morvane presetName=\"&a;\"/>",
        "<Morvane presetName=\"x\">&<a><a><a>;</Morvane>",
        "<Morvane presetName=\"&amp\"/>",
        "<Morvane presetName=\"&#0;\"/>",
        "<Morvane presetName=\"&#x110000;\"/>",
        "<Morvane presetName=\"&#;\"/>",
        "<Morvane presetName=\"&#x;\"/>",
        "<Morvane presetName=\"&#12345678901234;\"/>",
        // Markup inside a tag.
        "<Morvane <!-- x --> presetName=\"x\"/>",
        "<Morvane <?a?> presetName=\"x\"/>",
    };
    for (const auto& text : texts)
    {
        restore (p, wrap (text));
        EXPECT_EQ (stateOf (p), before) << text;
    }
    EXPECT_EQ (calls, 0);

    // What the state's own writer produces still reads: the five predefined entities, character
    // references, a comment, and a declaration with its own attributes.
    restore (p, wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- saved --><Morvane "
                      "presetName=\"&lt;&amp;&gt;&quot;&apos;&#233;&#x20AC;\">"
                      "<PARAM id=\"volume\" value=\"0.25\"/><!-- ok --></Morvane>"));
    EXPECT_EQ (p.currentPresetName, juce::String::fromUTF8 ("<&>\"'\xc3\xa9\xe2\x82\xac"));
    EXPECT_EQ (plainValue (p, "volume"), 0.25f);
}

TEST (HostileStates, TextThatIsNoWellFormedUtf8ChangesNothing)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    const auto before = stateOf (p);

    const char* const names[] = {
        "\xe2\x82", // cut inside a three-byte character
        "\xc3",     // cut inside a two-byte character
        "\x80",     // a continuation byte alone
        "\xc0\xaf", // an overlong form of "/"
        "\xe0\x80\xaf",
        "\xf4\x90\x80\x80",     // above U+10FFFF
        "\xf8\x88\x80\x80\x80", // five bytes
        "\xff",
        "a\xe2\x82z",
    };
    for (const char* name : names)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        const juce::String head = "<Morvane presetName=\"", tail = "\"/>";
        const auto length = head.getNumBytesAsUTF8() + std::strlen (name) + tail.getNumBytesAsUTF8();
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (head.toRawUTF8(), head.getNumBytesAsUTF8());
        out.write (name, std::strlen (name));
        out.write (tail.toRawUTF8(), tail.getNumBytesAsUTF8());
        out.writeByte (0);
        out.flush();
        restore (p, block);
        EXPECT_EQ (stateOf (p), before) << juce::String::toHexString (name, (int) std::strlen (name));
    }

    // A state whose bytes end inside a character, with no zero byte after them.
    const juce::String text = juce::String::fromUTF8 ("<Morvane presetName=\"\xe2\x82\xac\"/>");
    auto cutState = wrap (text, 0x21324356, 1000);
    for (size_t cut = 8 + 21; cut < 8 + 24; ++cut)
    {
        restoreExactly (p, cutState, cut);
        EXPECT_EQ (stateOf (p), before) << cut;
    }

    // Characters outside the basic plane, as the preset reader makes them from \u escapes (two
    // surrogate halves, which the writer stores as two character references), are kept.
    // So are the control characters and the other characters that XML leaves out, which the
    // writer stores as character references too.
    for (const char* json :
         { "\"Pad \\ud83c\\udfb9\"", "\"Lone \\udfb9\"", "\"Bell\\u0007 \\u001f\"", "\"\\uffff\\ufffe\"" })
    {
        MorvaneProcessor q;
        q.currentPresetName = juce::JSON::parse (json).toString();
        const auto saved = stateOf (q);
        MorvaneProcessor r;
        restore (r, saved);
        EXPECT_EQ (r.currentPresetName, q.currentPresetName) << json;
    }
}

TEST (HostileStates, OnlyTheAttributesAndChildrenOfTheStateAreKept)
{
    MorvaneProcessor source;
    makeDistinctSound (source);
    const auto xml = juce::parseXML (xmlText (stateOf (source)));
    ASSERT_NE (xml, nullptr);

    // Unknown root attributes, unknown children, parameters that do not exist, a parameter listed
    // twice (the first counts, as JUCE's parameter tree reads it), extra attributes on a
    // parameter, text.
    for (int i = 0; i < 100; ++i)
        xml->setAttribute ("junk" + juce::String (i), juce::String::repeatedString ("x", 50));
    xml->createNewChildElement ("Junk")->setAttribute ("a", "b");
    auto* unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "no_such_knob");
    unknown->setAttribute ("value", "0.5");
    auto* twice = xml->createNewChildElement ("PARAM");
    twice->setAttribute ("id", "volume");
    twice->setAttribute ("value", "0.9");
    xml->getChildByAttribute ("id", "lpf_cutoff")->setAttribute ("extra", "1");
    xml->addTextElement ("loose text");
    auto* nested = xml->getChildByAttribute ("id", "detune");
    nested->createNewChildElement ("Inner")->setAttribute ("deep", "1");

    MorvaneProcessor p;
    restore (p, wrap (xml->toString (juce::XmlElement::TextFormat().singleLine())));
    EXPECT_EQ (allValues (p), allValues (source));
    EXPECT_EQ (p.currentPresetName, source.currentPresetName);
    EXPECT_EQ (p.cables, source.cables);

    // Saved again, the state is the one the source saves.
    EXPECT_EQ (stateOf (p), stateOf (source));

    const auto kept = juce::parseXML (xmlText (stateOf (p)));
    EXPECT_EQ (kept->getNumAttributes(), 2); // presetName, cables
    EXPECT_EQ (kept->getNumChildElements(), 67);

    // 60,000 attributes, though within the size bound, are more than any state holds: reading
    // their names alone would take seconds, so such a state is refused.
    const auto before = stateOf (p);
    const auto withAttributes = [] (const char* name, int count)
    {
        juce::MemoryOutputStream text;
        text << "<Morvane presetName=\"" << name << "\"";
        for (int i = 0; i < count; ++i)
            text << " a" << juce::String::toHexString ((int) ((unsigned) i * 2654435761u)) << "=\"\"";
        text << "><PARAM id=\"volume\" value=\"0.5\"/></Morvane>";
        return text.toString();
    };
    const auto many = withAttributes ("Many", 60000);
    ASSERT_LT (many.getNumBytesAsUTF8(), (size_t) maxPresetFileBytes);
    restore (p, wrap (many));
    EXPECT_EQ (stateOf (p), before);

    // Within the bound on attributes, unknown ones are dropped.
    restore (p, wrap (withAttributes ("Some", maxXmlAttributes - 10)));
    EXPECT_EQ (p.currentPresetName, "Some");
    EXPECT_EQ (juce::parseXML (xmlText (stateOf (p)))->getNumAttributes(), 2);
}

TEST (HostileStates, AStateLargerThanAPresetFileIsRefused)
{
    MorvaneProcessor p;
    makeDistinctSound (p);
    const auto before = stateOf (p);

    // A cable list that fills more than the bound.
    const juce::String cable = "{&quot;src&quot;: &quot;wheel_out&quot;, &quot;dst&quot;: &quot;total_in&quot;, "
                               "&quot;color&quot;: &quot;red&quot;}";
    const int count = (int) (maxPresetFileBytes / cable.length()) + 10;
    juce::StringArray list;
    for (int i = 0; i < count; ++i)
        list.add (cable);
    const auto huge = wrap ("<Morvane presetName=\"Huge\" cables=\"[" + list.joinIntoString (", ") + "]\"/>");
    ASSERT_GT (huge.getSize(), (size_t) maxPresetFileBytes);
    restore (p, huge);
    EXPECT_EQ (stateOf (p), before);

    // 5,000 cables fit in the bound, but their text holds so many references that the reader
    // would copy it thousands of times over; as many cables as a patch may hold are restored,
    // every one.
    list.removeRange (5000, list.size());
    restore (p, wrap ("<Morvane presetName=\"Many\" cables=\"[" + list.joinIntoString (", ") + "]\"/>"));
    EXPECT_EQ (stateOf (p), before);
    list.removeRange (maxPatchCables, list.size());
    restore (p, wrap ("<Morvane presetName=\"Many\" cables=\"[" + list.joinIntoString (", ") + "]\"/>"));
    EXPECT_EQ (p.currentPresetName, "Many");
    EXPECT_EQ (p.cables.size(), (size_t) maxPatchCables);

    // A length field beyond the bound over data within it reads the data.
    restore (p, wrap ("<Morvane presetName=\"Short\"/>", 0x21324356, 1 << 30));
    EXPECT_EQ (p.currentPresetName, "Short");
}
