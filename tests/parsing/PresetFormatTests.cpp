// The preset record and its JSON form: tolerant reading, full writing, the guard on outside JSON.
#include <gtest/gtest.h>

#include "EmbeddedResources.h"

#include "../core/PresetTestSupport.h"
#include "WrittenTexts.h"

namespace
{
// Reads text with JUCE's own reader, not parseJsonText, so the presetFromVar tests see exactly the
// values JUCE builds. A text JUCE refuses comes back as a void var.
juce::var parse (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

// The value a knob keeps whenever a preset gives it nothing usable. It is computed once and shared
// by every test below.
const std::array<float, numKnobs> defaults = defaultKnobValues();

// Builds count copies of piece; a count of zero or less gives an empty string. The bound tests use
// it to reach lengths set by the reader's limits.
std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}
} // namespace

TEST (PresetFormat, ValuesThatAreNoPresetGiveTheDefaultPresetNamedInit)
{
    // Four values that are no object: void, an int, a string and an array. Each one gives the same
    // default preset, so the reader never fails on the wrong kind of value.
    for (const auto& value : { juce::var(), juce::var (3), juce::var ("text"), parse ("[1, 2]") })
    {
        const auto p = presetFromVar (value);
        EXPECT_EQ (p.name, "Init");
        EXPECT_TRUE (p.category.isEmpty());
        EXPECT_EQ (p.knobs, defaults);
        EXPECT_TRUE (p.cables.empty());
        EXPECT_TRUE (p.settings.isEmpty());
    }

    // An object that holds only a name still gets default knobs, no cables and no settings, so
    // each key is read on its own.
    const auto onlyName = presetFromVar (parse (R"({"name": "Solo"})"));
    EXPECT_EQ (onlyName.name, "Solo");
    EXPECT_EQ (onlyName.knobs, defaults);
    EXPECT_TRUE (onlyName.cables.empty() && onlyName.settings.isEmpty());

    // A name that is present but empty stays empty; a name that is no string is taken as text.
    EXPECT_EQ (presetFromVar (parse (R"({"name": ""})")).name, "");
    EXPECT_EQ (presetFromVar (parse (R"({"name": 12, "category": true})")).name, "12");
}

TEST (PresetFormat, KnobsAreTakenByIdentifierUnclampedAsJuceConvertsThemButOnlyWhenFinite)
{
    // knob is an index into the knob array. These cases pair index 30 with "volume", index 0 with
    // "vco1_wave" and index 17 with "lpf_peak".
    struct Case
    {
        const char* knobs;
        int knob;
        float expected;
    };
    // The cases show the rule. A value goes through var's own number conversion (null and arrays
    // give 0, true gives 1, text is parsed), and only a result that is not finite leaves the
    // default in place. The unknown key "gain" in the first case changes no knob, because the loop
    // below checks every other index against its default.
    const Case cases[] = {
        { R"({"volume": 0.25, "gain": 1})", 30, 0.25f },
        { R"({"volume": 3})", 30, 3.0f }, // clamped only when applied
        { R"({"vco1_wave": 7})", 0, 7.0f },
        { R"({"Volume": 0.1})", 30, defaults[30] }, // identifiers match with letter case
        { R"({"volume": "0.3"})", 30, 0.3f },       // numeric text converts
        { R"({"vco1_wave": "7"})", 0, 7.0f },
        { R"({"volume": " -2.5e-1 "})", 30, -0.25f },
        { R"({"volume": "abc"})", 30, 0.0f },         // text that is no number converts to 0
        { R"({"volume": "nan"})", 30, defaults[30] }, // not finite after conversion
        { R"({"volume": "-inf"})", 30, defaults[30] },
        { R"({"volume": "1e999"})", 30, defaults[30] },
        { R"({"volume": 1e999})", 30, defaults[30] }, // parses as infinity
        { R"({"volume": -1e999})", 30, defaults[30] },
        { R"({"volume": null})", 30, 0.0f },
        { R"({"volume": [0.5]})", 30, 0.0f },
        { R"({"volume": true})", 30, 1.0f },
        { R"({"lpf_peak": 0.5, "lpf_peak": 0.75})", 17, 0.75f }, // the later of two wins
    };

    for (const auto& c : cases)
    {
        // Wraps the knobs text of one case in a preset object and passes it through JUCE's reader.
        const auto p = presetFromVar (parse ((juce::String (R"({"knobs": )") + c.knobs + "}").toRawUTF8()));
        EXPECT_EQ (p.knobs[(size_t) c.knob], c.expected) << c.knobs;
        // Every knob except the one under test must keep its default, so one key changes exactly
        // one knob.
        for (int i = 0; i < numKnobs; ++i)
            if (i != c.knob)
            {
                EXPECT_EQ (p.knobs[(size_t) i], defaults[(size_t) i]) << c.knobs << " knob " << i;
            }
    }

    // Knobs given as an array instead of an object are ignored as a whole.
    EXPECT_EQ (presetFromVar (parse (R"({"knobs": [1, 2, 3]})")).knobs, defaults);
}

TEST (PresetFormat, OnlyCablesFromAnOutputToAnInputAreKept)
{
    // Twelve entries, and four are kept: exactly the four that carry a colour. The entry written
    // from total_in to wheel_out comes back as the cable {wheel, total}, the same pair the writer
    // emits with src wheel_out. Entries that are no object, lack a dst, name an unknown jack or an
    // upper-case name, or join two outputs or two inputs are dropped.
    const auto p = presetFromVar (parse (R"({"cables": [
        {"src": "total_in", "dst": "wheel_out", "color": "red"},
        {"src": "wheel_out", "dst": "total_in"},
        {"src": "mg_sq_out", "dst": "sh_clock_in", "color": "purple"},
        5,
        "wheel_out",
        {"src": "wheel_out"},
        {"src": "no_such_out", "dst": "total_in"},
        {"src": "eg1_out", "dst": "eg2_rev_out"},
        {"src": "vca_in", "dst": "sh_in"},
        {"src": "WHEEL_OUT", "dst": "total_in"},
        {"src": "white_out", "dst": "sh_in", "color": "white"},
        {"src": "white_out", "dst": "sh_in", "color": "white"}
    ]})"));

    const int wheel = findJack ("wheel_out"), total = findJack ("total_in");
    const std::vector<Cable> expected = {
        { wheel, total, "red" },
        { findJack ("mg_sq_out"), findJack ("sh_clock_in"), "purple" },
        { findJack ("white_out"), findJack ("sh_in"), "white" },
        { findJack ("white_out"), findJack ("sh_in"), "white" }, // duplicates are the routing's business
    };
    EXPECT_EQ (p.cables, expected);

    // A single cable object in place of an array gives no cables at all.
    EXPECT_TRUE (presetFromVar (parse (R"({"cables": {"src": "wheel_out", "dst": "total_in"}})")).cables.empty());
}

TEST (PresetFormat, SettingsAreKeptAsTheyStand)
{
    // The settings keep their types as read. The text "nan" stays a string, unlike a knob value,
    // which is converted and checked for being finite.
    const auto p = presetFromVar (parse (R"({"settings": {"voices": 3, "gain": "loud", "dly_fb": "nan"}})"));
    ASSERT_EQ (p.settings.size(), 3);
    EXPECT_EQ ((int) p.settings["voices"], 3);
    EXPECT_EQ (p.settings["gain"].toString(), "loud");
    EXPECT_TRUE (p.settings["dly_fb"].isString());

    // Settings given as an array of pairs are not read as settings.
    EXPECT_TRUE (presetFromVar (parse (R"({"settings": [["voices", 3]]})")).settings.isEmpty());
}

TEST (PresetFormat, WritingGivesTheFullFormInOrder)
{
    // A default Preset has an empty name and category, and its knobs are all at their defaults.
    const auto v = presetToVar (Preset {});
    auto* object = v.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const auto& properties = object->getProperties();
    // Exactly five keys in this order. A DynamicObject keeps its properties in the order they were
    // set, so the writer fixes the order by setting them in this sequence.
    ASSERT_EQ (properties.size(), 5);
    const char* keys[] = { "name", "category", "knobs", "cables", "settings" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (properties.getName (i).toString(), keys[i]);

    EXPECT_TRUE (v["name"].isString() && v["name"].toString().isEmpty());
    EXPECT_TRUE (v["category"].isString() && v["category"].toString().isEmpty());

    const auto& knobs = v["knobs"].getDynamicObject()->getProperties();
    ASSERT_EQ (knobs.size(), numKnobs);
    for (int i = 0; i < numKnobs; ++i)
    {
        // Knob keys follow the order of knobInfos. Each value is written as a double, stepped
        // knobs included.
        EXPECT_EQ (knobs.getName (i).toString(), knobInfos[i].id);
        EXPECT_TRUE (knobs.getValueAt (i).isDouble());
        EXPECT_EQ ((double) knobs.getValueAt (i), (double) defaults[(size_t) i]);
    }
    // The float nearest 0.7 is written as that float's exact double value.
    EXPECT_EQ ((double) v["knobs"]["volume"], (double) 0.7f);

    // Empty cables are written as an empty array and empty settings as an empty object, never left
    // out, so the written form is always complete.
    ASSERT_TRUE (v["cables"].isArray());
    EXPECT_EQ (v["cables"].size(), 0);
    ASSERT_NE (v["settings"].getDynamicObject(), nullptr);
    EXPECT_EQ (v["settings"].getDynamicObject()->getProperties().size(), 0);

    // The empty name reads back as empty, not as "Init", since the key is there.
    EXPECT_EQ (presetFromVar (v), Preset {});
}

TEST (PresetFormat, ReadingWhatWasWrittenGivesThePresetBack)
{
    Preset p;
    p.name = "Round Trip";
    p.category = "Lead";
    for (int i = 0; i < numKnobs; ++i)
        p.knobs[(size_t) i] = knobInfos[i].steps == 4 ? (float) (i % 4) : 1.0f / (float) (i + 3);
    // Knob 30 (volume) gets a float that has no exact decimal form, to test the float-to-double
    // path.
    p.knobs[30] = 0.7f;
    // Two cables join the same pair in different colours, and both must come back in order.
    p.cables = { { findJack ("wheel_out"), findJack ("total_in"), "red" },
                 { findJack ("esp_fv_out"), findJack ("vco12_cv_in"), "green" },
                 { findJack ("wheel_out"), findJack ("total_in"), "black" } };
    p.settings.set ("voices", 3);
    p.settings.set ("dly_fb", 0.123456789);
    // A key that names no setting must survive the round trip unchanged.
    p.settings.set ("no_such_setting", "kept");

    const auto written = presetToVar (p);
    // The cable is written with the output jack's identifier as src and the input's as dst.
    EXPECT_EQ (written["cables"][1]["src"].toString(), "esp_fv_out");
    EXPECT_EQ (written["cables"][1]["dst"].toString(), "vco12_cv_in");
    EXPECT_EQ (written["cables"][1]["color"].toString(), "green");
    // The var round trip must give back the whole preset, settings included.
    EXPECT_EQ (presetFromVar (written), p);

    // Through the text a preset file holds: floats survive 15 decimal places.
    const auto text = juce::JSON::toString (written, false, 15);
    // Through text, only knobs, cables and name are compared. Each knob float must survive 15
    // decimal places.
    auto back = presetFromVar (juce::JSON::parse (text));
    EXPECT_EQ (back.knobs, p.knobs);
    EXPECT_EQ (back.cables, p.cables);
    EXPECT_EQ (back.name, p.name);
}

TEST (PresetFormat, CablesOutsideTheJackTableAreNotWritten)
{
    Preset p;
    // Indices 35 and -1 as source, and 99 as destination, are treated by this test as outside the
    // jack table. The writer skips such cables instead of failing, so only the blue one is
    // written.
    p.cables = { { 35, 0, "red" },
                 { -1, 0, "red" },
                 { findJack ("wheel_out"), 99, "red" },
                 { findJack ("wheel_out"), findJack ("total_in"), "blue" } };
    const auto v = presetToVar (p);
    ASSERT_EQ (v["cables"].size(), 1);
    EXPECT_EQ (v["cables"][0]["color"].toString(), "blue");
}

TEST (PresetFormat, FiniteNumbers)
{
    struct Case
    {
        juce::var value;
        bool finite;
        double number;
    };
    // Booleans and numeric text convert. Text that is no number, void and arrays give 0 but still
    // count as finite. NaN, infinity and text that converts to them give no value. A run of zeros
    // in an exponent does no harm ("2e-000000000000000000001" is 0.2). An exponent too long for
    // the reader's integer gives no value even when the result would be 0.
    const Case cases[] = {
        { 1, true, 1.0 },
        { (juce::int64) 1 << 40, true, 1099511627776.0 },
        { -0.5, true, -0.5 },
        { true, true, 1.0 },
        { "1", true, 1.0 },
        { "0.25", true, 0.25 },
        { "text", true, 0.0 },
        { juce::var(), true, 0.0 },
        { parse ("[1]"), true, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), false, 0.0 },
        { std::numeric_limits<double>::infinity(), false, 0.0 },
        { "nan", false, 0.0 },
        { "inf", false, 0.0 },
        { "-1e400", false, 0.0 },
        { "0e123", true, 0.0 },
        { "2e-000000000000000000001", true, 0.2 },
        // Exponents too long for the reader's integer.
        { "0e1234567890", false, 0.0 },
        { "1E-99999999999", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto number = finiteNumber (c.value);
        EXPECT_EQ (number.has_value(), c.finite) << c.value.toString();
        // The number is compared only when one is expected, because an empty optional has no value
        // to read.
        if (number.has_value())
        {
            EXPECT_EQ (*number, c.number) << c.value.toString();
        }
    }
}

TEST (PresetFormat, DeeplyNestedTextIsNotParsed)
{
    // Builds depth opening brackets followed by depth closing ones, a well-formed nesting exactly
    // depth deep.
    const auto nested = [] (int depth, const char* open, const char* close)
    { return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth); };

    // Exactly maxJsonNesting levels still read, and one level more is refused.
    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting, "[", "]")).isArray());
    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting + 1, "[", "]")).isVoid());
    // Openings that are never closed are refused as well, so the nesting check does not wait for
    // the closing brackets.
    EXPECT_TRUE (parseJsonText (juce::String::repeatedString ("[", 50000)).isVoid());
    EXPECT_TRUE (parseJsonText (juce::String::repeatedString ("{\"a\":", 50000)).isVoid());

    // Brackets inside strings do not count, escaped quotes included.
    const auto inString = "{\"name\": \"" + juce::String::repeatedString ("[", 500) + "\\\"\", \"x\": \""
                          + juce::String::repeatedString ("{", 500) + "\\\"\"}";
    // The name string holds 500 brackets plus an escaped quote, which makes 501 characters. None
    // of those brackets count toward the nesting bound.
    const auto parsed = parseJsonText (inString);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["name"].toString().length(), 501);
    EXPECT_EQ (parsed["x"].toString().length(), 501);
    // A single quote inside a double-quoted string opens nothing, so the 5000 brackets after the
    // string still count and the text is refused.
    EXPECT_TRUE (parseJsonText ("[\"'\", " + juce::String::repeatedString ("[", 5000)).isVoid());

    // Ordinary texts parse as JSON does.
    EXPECT_EQ (parseJsonText (R"({"a": [1, {"b": 2}]})")["a"][1]["b"], juce::var (2));
    // Text that is no JSON and the empty text give void, as JUCE's reader does.
    EXPECT_TRUE (parseJsonText ("not json").isVoid());
    EXPECT_TRUE (parseJsonText ("").isVoid());
}

TEST (PresetFormat, TheReaderGivesTheValuesJuceWouldAndRefusesWhatJuceRefuses)
{
    // Objects and arrays as JUCE builds them: numbers as int, int64 or double, the last of a
    // repeated key, null as void.
    const auto v = parseJsonText (R"({"i": -2147483647, "big": -2147483648, "u": 9223372036854775807,
                                      "d": 0.5, "z": -0.0, "t": true, "n": null, "s": "\u00e9\n", "k": 1, "k": 2})");
    ASSERT_TRUE (v.isObject());
    // -2147483647 stays an int, while -2147483648 comes back as int64, as JUCE's reader gives it.
    EXPECT_TRUE (v["i"].isInt());
    EXPECT_EQ ((int) v["i"], -2147483647);
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_EQ ((juce::int64) v["big"], -2147483648LL);
    EXPECT_TRUE (v["u"].isInt64());
    EXPECT_TRUE (v["d"].isDouble());
    // The sign of negative zero survives the reading.
    EXPECT_TRUE (std::signbit ((double) v["z"]));
    EXPECT_TRUE (v["t"].isBool());
    EXPECT_TRUE (v["n"].isVoid());
    EXPECT_EQ (v["s"].toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\n")));
    EXPECT_EQ ((int) v["k"], 2);
    // Ten pairs make nine properties. The second "k" replaces the first, and "n" is kept with a
    // void value.
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 9);

    // A value that is neither an object nor an array, an empty key, what JUCE's reader takes for
    // the end of the text, and a text with more distinct keys than the bound are refused.
    for (const char* text :
         { "[.5]", "[NaN]", "[+1]", "5", "\"s\"", "{\"\": 1}", "[\"a\\u0000b\"]", "{\"a\\u0000\": 1}",
           "\xef\xbb\xbf[1]", "[1", "{\"a\" 1}", "{a: 1}", "[\"\\u12\"]", "[\"open", "", " \n" })
    {
        // Each text is refused both by parseJsonText and by JUCE's reader, so these refusals take
        // away nothing JUCE would have read.
        EXPECT_TRUE (parseJsonText (juce::String::fromUTF8 (text)).isVoid()) << text;
        EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (text)).isVoid()) << text;
    }
    // Writes keys k0 to k(maxJsonKeys), which is one key more than the bound allows.
    juce::String manyKeys ("{");
    for (int k = 0; k <= maxJsonKeys; ++k)
        manyKeys << (k > 0 ? ", " : "") << "\"k" << k << "\": 0";
    EXPECT_TRUE (parseJsonText (manyKeys + "}").isVoid());
    // Cutting at the last comma drops the final pair and leaves exactly maxJsonKeys keys, which is
    // accepted.
    EXPECT_TRUE (parseJsonText (manyKeys.upToLastOccurrenceOf (",", false, false) + "}").isObject());
}

TEST (PresetFormat, WhatJucesReaderTakesBeyondJsonReadsAsItReadsIt)
{
    // Hand edits and foreign writers: each text is no JSON, but JUCE's reader takes it.
    const char* const texts[] = {
        "{\"knobs\": {\"volume\": 0.25, \"lpf_peak\": 0.5,}}",
        "{\"cables\": [{\"src\": \"wheel_out\", \"dst\": \"total_in\"},]}",
        "[1,]",
        "{\"name\": 'Single', \"category\": 'It\\'s'}",
        "['a', \"b\"]",
        "{\"name\": \"Tab\there\"}",
        "{\"name\": \"Line\r\nbreak\"}",
        "{\"name\": \"AC\\DC \\q\\%\"}",
        "{\"name\": \"Bell\\a \\' \\/\"}",
        "{\"name\": \"Lone \\ud800 \\udfff\"}",
        "{\"name\": \"X\"} and text after it, even [ or \"",
        "[1] [2]",
        "{\"knobs\": {\"volume\": 00.5, \"vco1_wave\": 02}}",
        "[- 1, -\t2.5, -\n0]",
        "[1e999, -1E+999, 2.5e-999]",
        "{\"knobs\":{\"volume\":0.125}}\f",
        "\v\f[\v1\f]",
        "{\"a\": [1, {\"b\": 2,},],}",
        "[\"\xc3\xa9\t\x01\x1f\"]",
    };
    for (const char* text : texts)
    {
        const auto t = juce::String::fromUTF8 (text);
        const auto ours = parseJsonText (t);
        const auto juces = juce::JSON::parse (t);
        // Each text must really be one that JUCE's reader takes, or the comparison below would
        // prove nothing.
        ASSERT_FALSE (juces.isVoid()) << text;
        EXPECT_FALSE (ours.isVoid()) << text;
        // Both results are written by JUCE's writer on one line and compared as text, which
        // catches any difference in type or value.
        EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (juces, true)) << text;
    }

    // The unknown escape "\D" gives the plain letter D, and the trailing comma is allowed.
    EXPECT_EQ (parseJsonText ("{\"name\": \"AC\\DC\",}")["name"].toString(), "ACDC");
    // Inside single quotes, an escaped single quote gives the quote itself.
    EXPECT_EQ (parseJsonText ("{\"name\": 'It\\'s'}")["name"].toString(), "It's");
    // Leading zeros are read as JUCE reads them: "00.5" becomes the double 0.5 and "02" the int 2.
    const auto zeros = parseJsonText ("[00.5, 02]");
    ASSERT_EQ (zeros.size(), 2);
    EXPECT_EQ (zeros[0], juce::var (0.5));
    EXPECT_EQ (zeros[1], juce::var (2));
    // "\a" gives character 7, and a high surrogate standing alone stays as that single code unit.
    const auto escapes = parseJsonText ("[\"a\\ab\", \"\\ud800\"]");
    ASSERT_EQ (escapes.size(), 2);
    EXPECT_EQ (escapes[0].toString(), "a" + juce::String::charToString (7) + "b");
    EXPECT_EQ (escapes[1].toString(), juce::String::charToString (0xd800));

    // Surrogate pairs join into the character they encode, as in a text of plain JSON; halves
    // that stand alone stay as they are, in values and in keys.
    const auto pairs = parseJsonText (
        "{\"\\ud83c\\udfb9\": \"\\ud83c\\udfb9\\a\", \"k\": ['\\udfb9\\ud83c\\udfb9\\ud83c'],}");
    const auto keyboard = juce::String::charToString (0x1f3b9);
    ASSERT_TRUE (pairs.isObject());
    EXPECT_EQ (pairs[juce::Identifier (keyboard)].toString(), keyboard + juce::String::charToString (7));
    // The low half first stands alone, the next two code units join into the keyboard character,
    // and the final high half stands alone.
    EXPECT_EQ (pairs["k"][0].toString(),
               juce::String::charToString (0xdfb9) + keyboard + juce::String::charToString (0xd83c));
    // Two keys: the joined character and "k". The trailing comma before the closing brace adds
    // nothing.
    EXPECT_EQ (pairs.getDynamicObject()->getProperties().size(), 2);
}

TEST (PresetFormat, ANumberBeyondADoublesRangeLosesOnlyItsValue)
{
    // 1e999 and -2.5E+400 read as infinities, so volume and hpf_cutoff keep their defaults. 1e-999
    // underflows to 0, which is finite, so eg1_delay becomes 0. The settings keep 1.0e309 as it
    // reads.
    const auto preset = presetFromVar (
        parseJsonText ("{\"name\": \"Far\", \"knobs\": {\"volume\": 1e999, \"lpf_peak\": 0.5, \"hpf_cutoff\": "
                       "-2.5E+400, \"eg1_delay\": 1e-999},"
                       " \"settings\": {\"voices\": 3, \"detune\": 1.0e309}}"));
    // The name is still read although other values in the same text overflowed.
    EXPECT_EQ (preset.name, "Far");
    auto expected = defaults;
    expected[(size_t) findKnob ("lpf_peak")] = 0.5f;
    expected[(size_t) findKnob ("eg1_delay")] = 0.0f;
    EXPECT_EQ (preset.knobs, expected);
    EXPECT_EQ ((int) preset.settings["voices"], 3);
    EXPECT_FALSE (finiteNumber (preset.settings["detune"]).has_value());
}

TEST (PresetFormat, JucesReaderSeesOnlyTextsWithinItsBounds)
{
    // Each pair: the text at its bound reads, one step beyond it is refused. All of them need
    // JUCE's reader (a comma before the closing bracket, or a text cut short), and none of them
    // is given to it beyond the bound: the sanitizer run would catch it.
    const auto brackets = [&] (int depth) { return repeated ("[", depth - 1) + "{}," + repeated ("]", depth - 1); };
    // The name string holds a single quote and an escaped double quote, neither of which may hide
    // the brackets that follow. The object plus count - 1 arrays give a nesting of count.
    const auto bracketsAfterQuotes = [&] (int count)
    { return "{\"name\": \"'\\\"\", \"k\": " + repeated ("[", count - 1) + repeated ("]", count - 1) + ",}"; };
    // The keys cycle through k0 to k99, so repeated keys count toward the bound even though the
    // object ends with at most 100 properties.
    const auto colons = [] (int count)
    {
        std::string text ("{");
        for (int k = 0; k < count; ++k)
            text += "\"k" + std::to_string (k % 100) + "\": " + std::to_string (k) + ",";
        return text + "}";
    };
    // A run of count sevens after a prefix, with a trailing comma so that only JUCE's reader takes
    // the text. The prefixes show that the digits after a minus, after a minus and other
    // characters, or after a string that holds quotes are counted all the same.
    const auto digits = [&] (const std::string& before, int count)
    { return "[" + before + repeated ("7", count) + ",]"; };

    struct Bound
    {
        std::string within, beyond;
    };
    // Each pair sits at a bound and one step beyond it. The bounds cover nesting, key pairs,
    // integer digits, exponent length, well-formed UTF-8 or text cut off inside a character, and
    // file size. In the last pair, the 2 bytes before and 3 bytes after the run make
    // maxPresetFileBytes - 5 letters come to exactly maxPresetFileBytes bytes, and one letter more
    // goes over.
    const Bound bounds[] = {
        { brackets (maxJsonNesting), brackets (maxJsonNesting + 1) },
        { bracketsAfterQuotes (maxJsonNesting), bracketsAfterQuotes (maxJsonNesting + 1) },
        { colons (maxJsonKeys), colons (maxJsonKeys + 1) },
        { digits ("", maxJuceIntegerDigits), digits ("", maxJuceIntegerDigits + 1) },
        { digits ("-", maxJuceIntegerDigits), digits ("-", maxJuceIntegerDigits + 1) },
        { digits ("-.", maxJuceIntegerDigits), digits ("-.", maxJuceIntegerDigits + 1) },
        { digits ("- x", maxJuceIntegerDigits), digits ("- x", maxJuceIntegerDigits + 1) },
        { digits ("-\xf4\x8f\xbf\xbf", maxJuceIntegerDigits), digits ("-\xf4\x8f\xbf\xbf", maxJuceIntegerDigits + 1) },
        { digits ("\"'\\\"\", ", maxJuceIntegerDigits), digits ("\"'\\\"\", ", maxJuceIntegerDigits + 1) },
        { digits (repeated ("7", maxJuceIntegerDigits) + ".", 500),
          "[" + repeated ("7", maxJuceIntegerDigits + 1) + ".5,]" },
        { "[1e999999999,]", "[1e1234567890,]" },
        { "[1e-000999999999,]", "[1E-1000000000,]" },
        { "[\"e\", 1e+999999999,]", "[\"e\", 1e+9999999999,]" },
        { "[\"\xc3\xa9\",]", "[\"\xe9\",]" },
        { "[\"\xe2\x82\xac\",", "[\"\xe2\x82" },
        { "[\"\xf4\x8f\xbf\xbf\",]", "[\"\xf4\x90\x80\x80\",]" },
        { "[-\xc3\xa9]", "[-\xc3" },
        { "[\"" + repeated ("a", (int) maxPresetFileBytes - 5) + "\",]",
          "[\"" + repeated ("a", (int) maxPresetFileBytes - 4) + "\",]" },
    };
    for (const auto& bound : bounds)
    {
        const auto within = juce::String::fromUTF8 (bound.within.data(), (int) bound.within.size());
        const auto beyond = juce::String::fromUTF8 (bound.beyond.data(), (int) bound.beyond.size());
        SCOPED_TRACE (bound.beyond.substr (0, 80));
        // The strict reader must refuse the text that is within the bound, which proves the text
        // needs JUCE's reader and the bound is what guards it.
        EXPECT_TRUE (parseStrictJsonText (within).isVoid());
        EXPECT_TRUE (isSafeForJuceJsonReader (within));
        // One step past each bound is judged unsafe, so JUCE's reader is never given the text.
        EXPECT_FALSE (isSafeForJuceJsonReader (beyond));
        // parseJsonText refuses the text beyond the bound instead of falling back to JUCE's
        // reader.
        EXPECT_TRUE (parseJsonText (beyond).isVoid());
    }

    // Within the bounds, the value is JUCE's: the widest texts still read, and any number of
    // objects side by side, as in the longest cable list.
    auto deepest = parseJsonText (juce::String (brackets (maxJsonNesting)));
    // brackets(maxJsonNesting) gives maxJsonNesting - 1 arrays around an object. Starting at the
    // outermost array, these maxJsonNesting - 2 steps reach the innermost array.
    for (int level = 2; level < maxJsonNesting; ++level)
    {
        // The element is copied out before deepest is replaced, because operator[] returns a
        // reference into the array that deepest still owns.
        const auto inner = deepest[0];
        deepest = inner;
    }
    EXPECT_TRUE (deepest.isArray());
    EXPECT_TRUE (deepest[0].isObject());
    // Many shallow objects side by side are no deep nesting. 4 * maxPatchCables of them all read.
    EXPECT_EQ (parseJsonText (juce::String ("[" + repeated ("{},", 4 * maxPatchCables) + "]")).size(),
               4 * maxPatchCables);
    const auto manyColons = parseJsonText (juce::String (colons (maxJsonKeys)));
    ASSERT_TRUE (manyColons.isObject());
    // 100 properties, one per distinct key from k0 to k99, the later values replacing the earlier
    // ones.
    EXPECT_EQ (manyColons.getDynamicObject()->getProperties().size(), 100);
    // The widest negative integer at the bound reads as the same value as twelve sevens with a
    // minus, so nothing is lost at the bound.
    EXPECT_EQ (parseJsonText (juce::String (digits ("-", maxJuceIntegerDigits))), parseJsonText ("[-777777777777]"));

    // The fraction of a decimal number may run on.
    for (const char* text : { "[0.123456789012345678901234567890,]", "[-1.000000000000000000000000001e-3,]" })
        EXPECT_EQ (parseJsonText (text),
                   juce::var (juce::Array<juce::var> { juce::String (text).substring (1).getDoubleValue() }))
            << text;

    // After a minus sign at the end of the text, JUCE's reader reads past that end.
    for (const char* text : { "[1,-", "[-", "{\"a\": -", "[1,- \t\r\n", "-", "[\"x\"] -" })
    {
        // A minus at the very end is still judged safe. The next line shows what reading such a
        // text gives.
        EXPECT_TRUE (isSafeForJuceJsonReader (text)) << text;
        // A text that starts with a string array gives that array and ignores the minus after it.
        // Every other text gives a void value, which JUCE writes as null.
        EXPECT_EQ (juce::JSON::toString (parseJsonText (text), true),
                   text[0] == '[' && text[1] == '"' ? "[\"x\"]" : "null")
            << text;
    }
}

TEST (PresetFormat, TheBoundsMeasureWhatJucesReaderSeesOutsideStrings)
{
    // Every text needs JUCE's reader (a trailing comma, a single quote or a "\a" escape). What a
    // string holds, in either quote, after escaped quotes and other escapes, is only copied by
    // JUCE's reader and counts for no bound; a backslash that is itself escaped ends nothing, and
    // after a minus sign JUCE's reader takes even a quote for a digit, so the structure after it
    // counts. Texts within the bounds read as JUCE reads them.
    const auto nested = [&] (int depth) { return repeated ("[", depth) + repeated ("]", depth); };
    struct Case
    {
        std::string text;
        bool safe;
    };
    const Case cases[] = {
        { R"({"name": "Take 20261217103000 \a",})", true },
        { R"({"name": ")" + repeated ("[", 60) + R"(\a"})", true },
        { R"({"name": "Take 2026121710300",})", true },
        { R"({"name": ")" + repeated ("{", 65) + R"(",})", true },
        { "['" + repeated ("[", 100) + "\"" + repeated ("{", 100) + "',]", true },
        { R"({"name": "It's )" + repeated ("[", 100) + R"(",})", true },
        { R"({"a": "x\" )" + repeated ("[", 100) + R"(\"", "b": 1,})", true },
        { R"({"a": 'x\' )" + repeated ("{", 100) + R"(\'',})", true },
        { R"(["\u005b)" + repeated ("[", 100) + R"(\/\\\q",])", true },
        { R"([")" + repeated (":", maxJsonKeys + 10) + R"(",])", true },
        { R"(["e1234567890", ")" + repeated ("7", 400) + R"(", '-)" + repeated ("9", 400) + R"(',])", true },
        { "[1,] " + repeated ("[", 100) + " 12345678901234567890 \"", true },
        { R"([-5, "[", - 0.5e-3, ")" + repeated ("[", 100) + R"(",])", true },
        { R"({"name": "\\", "k": [)" + nested (maxJsonNesting - 2) + "],}", true },
        { R"({"name": "\\", "k": [)" + nested (maxJsonNesting - 1) + "],}", false },
        { R"(['\\', )" + nested (maxJsonNesting) + "]", false },
        { R"([-", )" + nested (maxJsonNesting) + "]", false },
        { R"([- ', )" + nested (maxJsonNesting) + "]", false },
        { R"([-
"1234567890123,])",
          false },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        SCOPED_TRACE (c.text.substr (0, 100));
        // Every case must be refused by the strict reader, so each one really goes through the
        // bound check.
        ASSERT_TRUE (parseStrictJsonText (text).isVoid());
        EXPECT_EQ (isSafeForJuceJsonReader (text), c.safe);

        // Each text beyond the bounds holds nothing JUCE's reader cannot take, so it is read too,
        // to show that the bound counts what it reads.
        const auto juces = juce::JSON::parse (text);
        // JUCE reads even the unsafe texts, so an unsafe verdict comes from the bound and not from
        // the text being unreadable.
        EXPECT_FALSE (juces.isVoid());
        const auto ours = parseJsonText (text);
        if (c.safe)
        {
            // Within the bounds, the value must be exactly the one JUCE's reader builds.
            EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (juces, true));
        }
        else
        {
            // Beyond a bound, parseJsonText refuses the text even though JUCE could read it.
            EXPECT_TRUE (ours.isVoid());
        }
    }
}

TEST (PresetFormat, WhatTheProgramShipsAndWritesReadsAsJuceReadsIt)
{
    // Both results are written with 17 decimal places, so even a small difference in a double
    // shows as a mismatch.
    const auto expectSameAsJuce = [] (const juce::String& text, const juce::String& what)
    {
        const auto ours = parseJsonText (text);
        EXPECT_FALSE (ours.isVoid()) << what;
        EXPECT_EQ (juce::JSON::toString (ours, false, 17), juce::JSON::toString (juce::JSON::parse (text), false, 17))
            << what;
    };

    int documents = 0;
    // Walks every embedded resource and checks only those whose identifier ends in "_json".
    for (int i = 0; i < resourceIdentifierCount(); ++i)
    {
        const juce::String id (resourceIdentifiers()[i]);
        if (! id.endsWith ("_json"))
            continue;
        int size = 0;
        const char* data = findResource (id.toRawUTF8(), size);
        expectSameAsJuce (juce::String::fromUTF8 (data, size), id);
        ++documents;
    }
    EXPECT_GE (documents, 52); // the factory presets and the geometry document

    // A preset as the program writes it, with awkward numbers and text.
    Preset preset;
    // A name with a non-ASCII character, a double quote, a backslash, a slash and a tab, each of
    // which the writer must escape.
    preset.name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"\\ / \t"));
    preset.category = "User";
    for (size_t k = 0; k < preset.knobs.size(); ++k)
        preset.knobs[k] = (k % 3 == 0) ? 1.0e-7f * (float) k : 0.1f * (float) k;
    preset.settings.set ("detune", 12.345678);
    // Text written with 15 decimal places, as a preset file is written, must read the same way
    // through both readers.
    expectSameAsJuce (juce::JSON::toString (presetToVar (preset), false, 15), "written preset");
}

TEST (PresetFormat, NumbersTooLongForTheReadersIntegerAreReadAsTheNearestDouble)
{
    struct Case
    {
        const char* number;
        double expected;
    };
    const Case cases[] = {
        { "123456789012345678", 123456789012345678.0 }, // the longest integer read as one
        { "123456789012345678901234567890", 123456789012345678901234567890.0 },
        { "-123456789012345678901234567890", -123456789012345678901234567890.0 },
        { "999999999999999999999999999999.5", 999999999999999999999999999999.5 },
        { "100000000000000000000000000000e-29", 1.0 },
        { "9223372036854775808", 9223372036854775808.0 },
        // Exponents too long for the reader's integer.
        { "0e1234567890", 0.0 },
        { "1.5e-99999999999", 0.0 },
        { "0.000e+0000000000099999999999", 0.0 },
        { "25e-00000000000000000001", 2.5 },
    };
    for (const auto& c : cases)
    {
        // A 2 follows the number in the array, so a number read to the wrong length would show up
        // in the second element.
        const auto parsed = parseJsonText (juce::String ("{\"v\": [") + c.number + ", 2]}");
        ASSERT_TRUE (parsed["v"].isArray()) << c.number;
        EXPECT_EQ ((double) parsed["v"][0], c.expected) << c.number;
        // The element after the long number must still read as 2.
        EXPECT_EQ ((int) parsed["v"][1], 2) << c.number;
    }

    // A plain integer beyond a double's range, and an exponent too long for an int, refuse the
    // text: JUCE's reader would overflow its integers on them. No knob takes anything from it.
    const auto huge = juce::String::repeatedString ("9", 400);
    EXPECT_TRUE (parseJsonText ("[" + huge + "]").isVoid());
    EXPECT_TRUE (parseJsonText ("[0.5e12345678901]").isVoid());
    // The knobs stay at their defaults because the whole text is refused, not just the overflowing
    // value.
    EXPECT_EQ (presetFromVar (parseJsonText ("{\"knobs\": {\"volume\": " + huge + "}}")).knobs, Preset().knobs);

    // Digits in strings stay as they are.
    const auto text = parseJsonText ("{\"name\": \"123456789012345678901234567890\"}");
    // A long digit run inside a string is copied as text, not read as a number.
    EXPECT_EQ (text["name"].toString(), "123456789012345678901234567890");
}

namespace
{
using UserPresetFiles = presettest::WithTemporaryHome;

// The user entries of a processor's library, by name, in library order.
juce::StringArray userEntryNames (const MorvaneProcessor& p)
{
    // Factory entries are skipped. Names keep the order the library holds them in.
    juce::StringArray names;
    for (const auto& entry : p.presets)
        if (! entry.isFactory)
            names.add (entry.name);
    return names;
}

int entryNamed (const MorvaneProcessor& p, const juce::String& name)
{
    // Returns the first user entry with that exact name, or -1 when there is none. A factory entry
    // with the same name is never returned.
    for (size_t i = 0; i < p.presets.size(); ++i)
        if (! p.presets[i].isFactory && p.presets[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

TEST_F (UserPresetFiles, HandEditedFilesAreListedAndPlayAsJucesReaderReadsThem)
{
    const juce::String cable = "{\"src\": \"mg_sq_out\", \"dst\": \"sh_clock_in\", \"color\": \"purple\"}";
    // The file names start with a to h, and the list expected below follows that same order.
    writeUserFile ("a good.json", "{\"name\": \"Good\", \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable + "]}");
    writeUserFile ("b comma cable.json",
                   "{\"name\": \"Comma cable\", \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable + ",\n]}");
    writeUserFile ("c comma knob.json",
                   "{\"name\": \"Comma knob\", \"knobs\": {\"volume\": 0.25,\n}, \"cables\": [" + cable + "]}");
    writeUserFile ("d quote.json", "{\"name\": 'Single', \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable + "]}");
    writeUserFile ("e tab.json",
                   "{\"name\": \"Tab\tand\nline\", \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable + "]}");
    writeUserFile ("f escape.json",
                   "{\"name\": \"AC\\DC\", \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable + "]}");
    // Free text after the closing brace is ignored, as JUCE's reader ignores it.
    writeUserFile ("g after.json", "{\"name\": \"After\", \"knobs\": {\"volume\": 0.25}, \"cables\": [" + cable
                                       + "]}\n-- my notes --\n");
    writeUserFile ("h zero.json", "{\"name\": \"Zero\", \"knobs\": {\"volume\": 00.25}, \"cables\": [" + cable + "]}");

    // The user files are found when the processor is built, in the temporary home that the fixture
    // sets up.
    MorvaneProcessor p;
    EXPECT_EQ (userEntryNames (p), juce::StringArray ({ "Good", "Comma cable", "Comma knob", "Single", "Tab\tand\nline",
                                                        "ACDC", "After", "Zero" }));

    for (const auto& name : userEntryNames (p))
    {
        // Loading entry 0 first means each check sees the values the user file sets, not values
        // left over from the previous file.
        p.loadPreset (0);
        p.loadPreset (entryNamed (p, name));
        EXPECT_EQ (p.currentPresetName, name);
        EXPECT_EQ (presettest::plainValue (p, "volume"), 0.25f) << name;
        ASSERT_EQ (p.cables.size(), 1u) << name;
        // The cable comes through even from the files with trailing commas or single quotes.
        EXPECT_EQ (p.cables[0], (Cable { findJack ("mg_sq_out"), findJack ("sh_clock_in"), "purple" })) << name;
    }
}

TEST_F (UserPresetFiles, EveryNameAndColourTheWriterEscapesReadsBackAfterARestart)
{
    const auto texts = writtentexts::awkwardTexts();
    {
        // This first processor is destroyed at the end of its block, so q must rebuild every entry
        // from the saved files alone.
        MorvaneProcessor p;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            // Each save holds two cables, and the first one's colour is built from the awkward
            // text.
            p.setCables ({ { findJack ("wheel_out"), findJack ("total_in"), writtentexts::asColour (texts[i]) },
                           { findJack ("white_out"), findJack ("sh_in"), "red" } });
            // The index in the name keeps each entry distinct even when two texts would escape
            // alike.
            ASSERT_TRUE (p.saveUserPreset ("Name " + juce::String ((int) i) + " " + texts[i]))
                << writtentexts::codePoints (texts[i]);
        }
    }

    MorvaneProcessor q;
    // One user entry per saved text: none is lost and none is merged with another.
    EXPECT_EQ (userEntryNames (q).size(), (int) texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto name = "Name " + juce::String ((int) i) + " " + texts[i];
        SCOPED_TRACE (writtentexts::codePoints (texts[i]).toStdString());
        const int index = entryNamed (q, name);
        ASSERT_GE (index, 0);
        q.loadPreset (index);
        EXPECT_EQ (q.currentPresetName, name);
        ASSERT_EQ (q.cables.size(), 2u);
        // The colour made from the text must come back unchanged after escaping and reading.
        EXPECT_EQ (q.cables[0].color, writtentexts::asColour (texts[i]));
    }
}

TEST (PresetFormat, EveryTextTheWriterEscapesReadsBackInNamesCategoriesAndColours)
{
    for (const auto& text : writtentexts::awkwardTexts())
    {
        Preset preset;
        preset.name = text;
        preset.category = text + "c";
        preset.cables = { { findJack ("wheel_out"), findJack ("total_in"), writtentexts::asColour (text) } };
        preset.settings.set ("voices", 3);

        // Both the one-line and the indented output must read back to the same preset.
        for (const bool oneLine : { false, true })
            EXPECT_EQ (presetFromVar (parseJsonText (juce::JSON::toString (presetToVar (preset), oneLine, 15))), preset)
                << writtentexts::codePoints (text);
    }
}
