// The preset record and its JSON form: tolerant reading, full writing, the guard on outside JSON.
#include <gtest/gtest.h>

#include "EmbeddedResources.h"

#include "../core/PresetTestSupport.h"

namespace
{
juce::var parse (const char* text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text));
}

const std::array<float, numKnobs> defaults = defaultKnobValues();
} // namespace

TEST (PresetFormat, ValuesThatAreNoPresetGiveTheDefaultPresetNamedInit)
{
    for (const auto& value : { juce::var(), juce::var (3), juce::var ("text"), parse ("[1, 2]") })
    {
        const auto p = presetFromVar (value);
        EXPECT_EQ (p.name, "Init");
        EXPECT_TRUE (p.category.isEmpty());
        EXPECT_EQ (p.knobs, defaults);
        EXPECT_TRUE (p.cables.empty());
        EXPECT_TRUE (p.settings.isEmpty());
    }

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
    struct Case { const char* knobs; int knob; float expected; };
    const Case cases[] = {
        { R"({"volume": 0.25, "gain": 1})", 30, 0.25f },
        { R"({"volume": 3})", 30, 3.0f },                  // clamped only when applied
        { R"({"vco1_wave": 7})", 0, 7.0f },
        { R"({"Volume": 0.1})", 30, defaults[30] },         // identifiers match with letter case
        { R"({"volume": "0.3"})", 30, 0.3f },               // numeric text converts
        { R"({"vco1_wave": "7"})", 0, 7.0f },
        { R"({"volume": " -2.5e-1 "})", 30, -0.25f },
        { R"({"volume": "abc"})", 30, 0.0f },               // text that is no number converts to 0
        { R"({"volume": "nan"})", 30, defaults[30] },       // not finite after conversion
        { R"({"volume": "-inf"})", 30, defaults[30] },
        { R"({"volume": "1e999"})", 30, defaults[30] },
        { R"({"volume": 1e999})", 30, defaults[30] },       // parses as infinity
        { R"({"volume": -1e999})", 30, defaults[30] },
        { R"({"volume": null})", 30, 0.0f },
        { R"({"volume": [0.5]})", 30, 0.0f },
        { R"({"volume": true})", 30, 1.0f },
        { R"({"lpf_peak": 0.5, "lpf_peak": 0.75})", 17, 0.75f }, // the later of two wins
    };

    for (const auto& c : cases)
    {
        const auto p = presetFromVar (parse ((juce::String (R"({"knobs": )") + c.knobs + "}").toRawUTF8()));
        EXPECT_EQ (p.knobs[(size_t) c.knob], c.expected) << c.knobs;
        for (int i = 0; i < numKnobs; ++i)
            if (i != c.knob)
                EXPECT_EQ (p.knobs[(size_t) i], defaults[(size_t) i]) << c.knobs << " knob " << i;
    }

    EXPECT_EQ (presetFromVar (parse (R"({"knobs": [1, 2, 3]})")).knobs, defaults);
}

TEST (PresetFormat, OnlyCablesFromAnOutputToAnInputAreKept)
{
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

    EXPECT_TRUE (presetFromVar (parse (R"({"cables": {"src": "wheel_out", "dst": "total_in"}})")).cables.empty());
}

TEST (PresetFormat, SettingsAreKeptAsTheyStand)
{
    const auto p = presetFromVar (parse (R"({"settings": {"voices": 3, "gain": "loud", "dly_fb": "nan"}})"));
    ASSERT_EQ (p.settings.size(), 3);
    EXPECT_EQ ((int) p.settings["voices"], 3);
    EXPECT_EQ (p.settings["gain"].toString(), "loud");
    EXPECT_TRUE (p.settings["dly_fb"].isString());

    EXPECT_TRUE (presetFromVar (parse (R"({"settings": [["voices", 3]]})")).settings.isEmpty());
}

TEST (PresetFormat, WritingGivesTheFullFormInOrder)
{
    const auto v = presetToVar (Preset {});
    auto* object = v.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const auto& properties = object->getProperties();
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
        EXPECT_EQ (knobs.getName (i).toString(), knobInfos[i].id);
        EXPECT_TRUE (knobs.getValueAt (i).isDouble());
        EXPECT_EQ ((double) knobs.getValueAt (i), (double) defaults[(size_t) i]);
    }
    // The float nearest 0.7 is written as that float's exact double value.
    EXPECT_EQ ((double) v["knobs"]["volume"], (double) 0.7f);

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
    p.knobs[30] = 0.7f;
    p.cables = { { findJack ("wheel_out"), findJack ("total_in"), "red" },
                 { findJack ("esp_fv_out"), findJack ("vco12_cv_in"), "green" },
                 { findJack ("wheel_out"), findJack ("total_in"), "black" } };
    p.settings.set ("voices", 3);
    p.settings.set ("dly_fb", 0.123456789);
    p.settings.set ("no_such_setting", "kept");

    const auto written = presetToVar (p);
    EXPECT_EQ (written["cables"][1]["src"].toString(), "esp_fv_out");
    EXPECT_EQ (written["cables"][1]["dst"].toString(), "vco12_cv_in");
    EXPECT_EQ (written["cables"][1]["color"].toString(), "green");
    EXPECT_EQ (presetFromVar (written), p);

    // Through the text a preset file holds: floats survive 15 decimal places.
    const auto text = juce::JSON::toString (written, false, 15);
    auto back = presetFromVar (juce::JSON::parse (text));
    EXPECT_EQ (back.knobs, p.knobs);
    EXPECT_EQ (back.cables, p.cables);
    EXPECT_EQ (back.name, p.name);
}

TEST (PresetFormat, CablesOutsideTheJackTableAreNotWritten)
{
    Preset p;
    p.cables = { { 35, 0, "red" }, { -1, 0, "red" }, { findJack ("wheel_out"), 99, "red" },
                 { findJack ("wheel_out"), findJack ("total_in"), "blue" } };
    const auto v = presetToVar (p);
    ASSERT_EQ (v["cables"].size(), 1);
    EXPECT_EQ (v["cables"][0]["color"].toString(), "blue");
}

TEST (PresetFormat, FiniteNumbers)
{
    struct Case { juce::var value; bool finite; double number; };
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
        if (number.has_value())
            EXPECT_EQ (*number, c.number) << c.value.toString();
    }
}

TEST (PresetFormat, DeeplyNestedTextIsNotParsed)
{
    const auto nested = [] (int depth, const char* open, const char* close)
    {
        return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
    };

    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting, "[", "]")).isArray());
    EXPECT_TRUE (parseJsonText (nested (maxJsonNesting + 1, "[", "]")).isVoid());
    EXPECT_TRUE (parseJsonText (juce::String::repeatedString ("[", 50000)).isVoid());
    EXPECT_TRUE (parseJsonText (juce::String::repeatedString ("{\"a\":", 50000)).isVoid());

    // Brackets inside strings do not count, escaped quotes included.
    const auto inString = "{\"name\": \"" + juce::String::repeatedString ("[", 500) + "\\\"\", \"x\": \"" +
                          juce::String::repeatedString ("{", 500) + "\\\"\"}";
    const auto parsed = parseJsonText (inString);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["name"].toString().length(), 501);
    EXPECT_EQ (parsed["x"].toString().length(), 501);
    EXPECT_TRUE (parseJsonText ("[\"'\", " + juce::String::repeatedString ("[", 5000)).isVoid());

    // Ordinary texts parse as JSON does.
    EXPECT_EQ (parseJsonText (R"({"a": [1, {"b": 2}]})")["a"][1]["b"], juce::var (2));
    EXPECT_TRUE (parseJsonText ("not json").isVoid());
    EXPECT_TRUE (parseJsonText ("").isVoid());
}

TEST (PresetFormat, TheReaderGivesTheValuesJuceWouldAndTakesOnlyJson)
{
    // Objects and arrays as JUCE builds them: numbers as int, int64 or double, the last of a
    // repeated key, null as void.
    const auto v = parseJsonText (R"({"i": -2147483647, "big": -2147483648, "u": 9223372036854775807,
                                      "d": 0.5, "z": -0.0, "t": true, "n": null, "s": "\u00e9\n", "k": 1, "k": 2})");
    ASSERT_TRUE (v.isObject());
    EXPECT_TRUE (v["i"].isInt());
    EXPECT_EQ ((int) v["i"], -2147483647);
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_EQ ((juce::int64) v["big"], -2147483648LL);
    EXPECT_TRUE (v["u"].isInt64());
    EXPECT_TRUE (v["d"].isDouble());
    EXPECT_TRUE (std::signbit ((double) v["z"]));
    EXPECT_TRUE (v["t"].isBool());
    EXPECT_TRUE (v["n"].isVoid());
    EXPECT_EQ (v["s"].toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\n")));
    EXPECT_EQ ((int) v["k"], 2);
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 9);

    // What JUCE's lenient reader took but is no JSON, a value that is neither an object nor an
    // array, an empty key, and a text with more distinct keys than the bound are refused.
    for (const char* text : { "['a']", "[1,]", "{\"a\": 1,}", "[01]", "[- 1]", "[.5]", "[1e999]", "[NaN]", "5", "\"s\"",
                              "{\"\": 1}", "[1] [2]", "{\"a\": 1} x" })
        EXPECT_TRUE (parseJsonText (text).isVoid()) << text;
    juce::String manyKeys ("{");
    for (int k = 0; k <= maxJsonKeys; ++k)
        manyKeys << (k > 0 ? ", " : "") << "\"k" << k << "\": 0";
    EXPECT_TRUE (parseJsonText (manyKeys + "}").isVoid());
    EXPECT_TRUE (parseJsonText (manyKeys.upToLastOccurrenceOf (",", false, false) + "}").isObject());
}

TEST (PresetFormat, WhatTheProgramShipsAndWritesReadsAsJuceReadsIt)
{
    const auto expectSameAsJuce = [] (const juce::String& text, const juce::String& what)
    {
        const auto ours = parseJsonText (text);
        EXPECT_FALSE (ours.isVoid()) << what;
        EXPECT_EQ (juce::JSON::toString (ours, false, 17), juce::JSON::toString (juce::JSON::parse (text), false, 17)) << what;
    };

    int documents = 0;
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
    preset.name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"\\ / \t"));
    preset.category = "User";
    for (size_t k = 0; k < preset.knobs.size(); ++k)
        preset.knobs[k] = (k % 3 == 0) ? 1.0e-7f * (float) k : 0.1f * (float) k;
    preset.settings.set ("detune", 12.345678);
    expectSameAsJuce (juce::JSON::toString (presetToVar (preset), false, 15), "written preset");
}

TEST (PresetFormat, NumbersTooLongForTheReadersIntegerAreReadAsTheNearestDouble)
{
    struct Case { const char* number; double expected; };
    const Case cases[] = {
        { "123456789012345678", 123456789012345678.0 },          // the longest integer read as one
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
        const auto parsed = parseJsonText (juce::String ("{\"v\": [") + c.number + ", 2]}");
        ASSERT_TRUE (parsed["v"].isArray()) << c.number;
        EXPECT_EQ ((double) parsed["v"][0], c.expected) << c.number;
        EXPECT_EQ ((int) parsed["v"][1], 2) << c.number;
    }

    // Beyond a double's range the text is refused, and no knob takes anything from it.
    const auto huge = juce::String::repeatedString ("9", 400);
    EXPECT_TRUE (parseJsonText ("[" + huge + "]").isVoid());
    EXPECT_TRUE (parseJsonText ("[0.5e12345678901]").isVoid());
    EXPECT_EQ (presetFromVar (parseJsonText ("{\"knobs\": {\"volume\": " + huge + "}}")).knobs, Preset().knobs);

    // Digits in strings stay as they are.
    const auto text = parseJsonText ("{\"name\": \"123456789012345678901234567890\"}");
    EXPECT_EQ (text["name"].toString(), "123456789012345678901234567890");
}
