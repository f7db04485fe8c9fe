// Embedded resources, the 51 factory presets, the library built at construction, loading and
// applying presets.
#include <gtest/gtest.h>
#include <cstring>
#include <set>

#include "EmbeddedResources.h"
#include "PresetTestSupport.h"

namespace
{
// Every process of this test program starts with an empty home folder of its own, so no test
// ever sees, or writes into, the user presets of whoever runs it.
struct IsolatedHome
{
    IsolatedHome()
    {
        char pattern[] = "/tmp/morvane-tests-XXXXXX";
        // mkdtemp replaces the six trailing X characters of pattern in place and returns it, or
        // returns null when no folder can be made. In that case HOME is left as it was and folder
        // stays empty.
        if (const char* made = mkdtemp (pattern))
        {
            // folder copies the name because pattern is a local array that ends when the
            // constructor returns.
            folder = made;
            // The last argument 1 makes setenv overwrite any HOME already set.
            setenv ("HOME", made, 1);
        }
    }
    // At program exit this removes the folder along with whatever the tests wrote into it.
    ~IsolatedHome() { juce::File (folder).deleteRecursively(); }
    juce::String folder;
} isolatedHome;

// One row per factory preset: its resource identifier, the name and category it must carry, and
// how many entries its cables array and settings object must hold.
struct FactoryRow
{
    const char* id;
    const char* name;
    const char* category;
    // Size of the preset's cables array, which is also the number of cables the processor holds
    // after loading it.
    int cables;
    // Number of entries in the settings object. It is zero for every row before _28, as the format
    // test requires.
    int settings;
};

// The order matters. Row i must match the i-th preset identifier, the i-th entry of the
// processor's library, and loadPreset (i), so _34_wind_chimes_json is index 33.
const FactoryRow factoryRows[] = {
    { "_01_synthe_bass_json", "Synthe Bass", "Factory", 1, 0 },
    { "_02_hammond_organ_json", "Hammond Organ", "Factory", 1, 0 },
    { "_03_parallel_fifths_json", "Parallel Fifths", "Factory", 0, 0 },
    { "_04_voice_json", "Voice", "Factory", 1, 0 },
    { "_05_pitch_bend_json", "Pitch Bend", "Factory", 1, 0 },
    { "_06_steam_locomotive_json", "Steam Locomotive", "Factory", 2, 0 },
    { "_07_ufo_json", "UFO", "Factory", 0, 0 },
    { "_08_horn_json", "Horn", "Factory", 0, 0 },
    { "_09_violin_json", "Violin", "Factory", 0, 0 },
    { "_10_sample_and_hold_json", "Sample & Hold", "Factory", 3, 0 },
    { "_11_guitar_synth_i_json", "Guitar Synth I", "Factory", 4, 0 },
    { "_12_guitar_synth_ii_json", "Guitar Synth II", "Factory", 5, 0 },
    { "_13_trumpet_json", "Trumpet", "Factory", 2, 0 },
    { "_14_clarinet_json", "Clarinet", "Factory", 2, 0 },
    { "_15_acid_bass_json", "Acid Bass", "Bass", 0, 0 },
    { "_16_fat_saw_bass_json", "Fat Saw Bass", "Bass", 0, 0 },
    { "_17_hoover_square_json", "Hoover Square", "Bass", 0, 0 },
    { "_18_scream_lead_json", "Scream Lead", "Lead", 0, 0 },
    { "_19_reso_pluck_json", "Reso Pluck", "Lead", 0, 0 },
    { "_20_delayed_vibrato_lead_json", "Delayed Vibrato Lead", "Lead", 2, 0 },
    { "_21_ring_bells_json", "Ring Bells", "Keys", 0, 0 },
    { "_22_analog_kick_json", "Analog Kick", "Drums", 0, 0 },
    { "_23_analog_snare_json", "Analog Snare", "Drums", 0, 0 },
    { "_24_analog_hihat_json", "Analog Hi-Hat", "Drums", 0, 0 },
    { "_25_howling_wind_json", "Howling Wind", "FX", 1, 0 },
    { "_26_random_bloops_json", "Random Bloops", "FX", 4, 0 },
    { "_27_laser_zap_json", "Laser Zap", "FX", 1, 0 },
    { "_28_random_bleeps_json", "Random Bleeps", "Self-Playing", 4, 6 },
    { "_29_robot_talk_json", "Robot Talk", "Self-Playing", 4, 5 },
    { "_30_drip_cave_json", "Drip Cave", "Self-Playing", 4, 10 },
    { "_31_morse_station_json", "Morse Station", "Self-Playing", 1, 10 },
    { "_32_chaos_arp_json", "Chaos Arp", "Self-Playing", 4, 6 },
    { "_33_pulse_train_bass_json", "Pulse Train Bass", "Self-Playing", 2, 1 },
    { "_34_wind_chimes_json", "Wind Chimes", "Self-Playing", 4, 10 },
    { "_35_clockwork_toy_json", "Clockwork Toy", "Self-Playing", 2, 5 },
    { "_36_bubbling_swamp_json", "Bubbling Swamp", "Self-Playing", 4, 4 },
    { "_37_endless_drift_json", "Endless Drift", "Self-Playing", 4, 14 },
    { "_38_space_telemetry_json", "Space Telemetry", "Self-Playing", 4, 10 },
    { "_39_glass_cathedral_json", "Glass Cathedral", "Ambient", 0, 13 },
    { "_40_analog_fog_json", "Analog Fog", "Ambient", 0, 9 },
    { "_41_frozen_horizon_json", "Frozen Horizon", "Ambient", 0, 13 },
    { "_42_deep_ocean_drone_json", "Deep Ocean Drone", "Ambient", 1, 8 },
    { "_43_aurora_json", "Aurora", "Ambient", 0, 13 },
    { "_44_distant_choir_json", "Distant Choir", "Ambient", 0, 8 },
    { "_45_tape_memories_json", "Tape Memories", "Ambient", 0, 14 },
    { "_46_breathing_strings_json", "Breathing Strings", "Ambient", 2, 8 },
    { "_47_lunar_bells_json", "Lunar Bells", "Ambient", 0, 13 },
    { "_48_classic_robot_voice_json", "Classic Robot Voice", "Vocoder", 0, 11 },
    { "_49_vocoder_choir_json", "Vocoder Choir", "Vocoder", 0, 13 },
    { "_50_whisper_machine_json", "Whisper Machine", "Vocoder", 0, 8 },
    { "_51_talk_box_lead_json", "Talk Box Lead", "Vocoder", 0, 10 },
};

// The sixteen resources that are not presets, in byte order of their file names: ui.json sorts
// after switch_down.png and before wheel.png. The 51 presets plus these 16 make the 67 identifiers
// expected once the artwork is present.
const char* const artworkIds[] = {
    "background_png",  "background_ext_png", "keys_down_png", "keys_up_png",    "knob_big_png", "knob_small_png",
    "led_on_png",      "plug_black_png",     "plug_blue_png", "plug_green_png", "plug_red_png", "plug_white_png",
    "plug_yellow_png", "switch_down_png",    "ui_json",       "wheel_png",
};

// size gives the byte length, so the data need not end in a zero byte. An unknown identifier
// yields an empty string, which the format test stops on with an ASSERT.
juce::String resourceText (const char* id)
{
    int size = 0;
    const char* data = findResource (id, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

// Returns false at the first missing identifier. The 67-file test uses this to skip itself instead
// of failing.
bool artworkEmbedded()
{
    for (const char* id : artworkIds)
    {
        int size = 0;
        if (findResource (id, size) == nullptr)
            return false;
    }
    return true;
}

// Multiplies by 31 and adds each character, wrapping modulo 2^32. For "ab": 97, then 97 * 31 + 98
// = 3105. The tests only need the values to be distinct across identifiers.
juce::uint32 identifierHash (const char* id)
{
    juce::uint32 h = 0;
    for (const char* c = id; *c != 0; ++c)
        h = h * 31u + (juce::uint32) (juce::int32) (signed char) *c;
    return h;
}

// These settings must be stored as JSON integers in factory presets. Every other setting must be a
// decimal number, and the format test compares isInt against this.
bool isIntegerSetting (const juce::String& id)
{
    return juce::StringArray { "voices",   "unison", "detune", "mg_sync",  "dly_on",
                               "dly_time", "rev_on", "voc_on", "voc_bands" }
        .contains (id);
}
} // namespace

// Lookup must match the identifier exactly. The file name, an upper-case form, a missing
// underscore, a dash, the empty string and null all fail.
TEST (EmbeddedResources, FindResourceLooksUpByIdentifierOnly)
{
    int size = -1;
    const char* data = findResource ("_01_synthe_bass_json", size);
    ASSERT_NE (data, nullptr);
    EXPECT_GT (size, 0);
    EXPECT_TRUE (juce::String::fromUTF8 (data, size).contains ("\"Synthe Bass\""));
    // Three parents up from tests/core/ is the source root. An equal file size shows the embedded
    // bytes are the whole file.
    const auto source = juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory();
    EXPECT_EQ (source.getChildFile ("resources/presets/01_synthe_bass.json").getSize(), size);

    for (const char* missing : { (const char*) nullptr, "", "01_synthe_bass.json", "_01_SYNTHE_BASS_JSON",
                                 "01_synthe_bass_json", "ui.json", "UI_JSON", "_24_analog_hi-hat_json" })
    {
        // size is reset to -1 each pass, so the check below proves findResource writes 0 on
        // failure.
        size = -1;
        EXPECT_EQ (findResource (missing, size), nullptr) << (missing == nullptr ? "null" : missing);
        EXPECT_EQ (size, 0);
    }
}

// Presets are picked out by a leading underscore and a _json ending, which leaves ui_json out.
// They must appear in factoryRows order.
TEST (EmbeddedResources, IdentifiersListThePresetsInFileNameOrder)
{
    juce::StringArray ids;
    for (int i = 0; i < resourceIdentifierCount(); ++i)
        ids.add (resourceIdentifiers()[i]);

    juce::StringArray presets;
    for (const auto& id : ids)
        if (id.endsWith ("_json") && id.startsWith ("_"))
            presets.add (id);

    ASSERT_EQ (presets.size(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ (presets[i], factoryRows[i].id);

    // Every identifier finds its own file, and no two share a hash.
    std::set<juce::uint32> hashes;
    // Each identifier must find a non-empty resource. Putting every hash into a set and comparing
    // its size with the identifier count shows that no two identifiers collide.
    for (const auto& id : ids)
    {
        int size = 0;
        EXPECT_NE (findResource (id.toRawUTF8(), size), nullptr) << id;
        EXPECT_GT (size, 0) << id;
        hashes.insert (identifierHash (id.toRawUTF8()));
    }
    EXPECT_EQ (hashes.size(), (size_t) ids.size());
}

// Skips when any artwork identifier is absent, so the preset tests still run without the images.
TEST (EmbeddedResources, AllSixtySevenFilesOnceTheArtworkIsThere)
{
    if (! artworkEmbedded())
        GTEST_SKIP() << "the images and ui.json are not in resources/ yet";

    // 67 = 51 presets + 16 artwork files.
    ASSERT_EQ (resourceIdentifierCount(), 67);
    juce::StringArray ids;
    for (int i = 0; i < 67; ++i)
        ids.add (resourceIdentifiers()[i]);

    // In byte order of the file names: the presets, then the artwork ("ui.json" after the plugs).
    juce::StringArray expected;
    // Expected order: the preset rows, then artworkIds.
    for (const auto& row : factoryRows)
        expected.add (row.id);
    for (const char* id : artworkIds)
        expected.add (id);
    EXPECT_EQ (ids, expected);

    // jsonCount should reach 52, the 51 presets plus ui_json. presetCount also requires two digits
    // after the underscore, as in "_01_", so ui_json does not count.
    int jsonCount = 0, presetCount = 0;
    for (const auto& id : ids)
    {
        if (id.endsWith ("_json"))
            ++jsonCount;
        if (id.endsWith ("_json") && id.startsWith ("_") && juce::CharacterFunctions::isDigit (id[1])
            && juce::CharacterFunctions::isDigit (id[2]))
            ++presetCount;
    }
    EXPECT_EQ (jsonCount, 52);
    EXPECT_EQ (presetCount, 51);

    std::set<juce::uint32> hashes;
    for (const auto& id : ids)
        hashes.insert (identifierHash (id.toRawUTF8()));
    EXPECT_EQ (hashes.size(), 67u);

    int size = 0;
    // Checks that a plug image starts with the eight-byte PNG file signature, and below that
    // ui_json parses to a JSON object.
    const char* png = findResource ("plug_red_png", size);
    ASSERT_NE (png, nullptr);
    ASSERT_GT (size, 8);
    EXPECT_EQ (std::memcmp (png, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_TRUE (juce::JSON::parse (resourceText ("ui_json")).isObject());
}

// First checks each preset's raw text layout. Then it checks the parsed keys, value types and
// ranges against factoryRows and the knob, jack and setting tables.
TEST (FactoryPresets, EveryTextHasTheFormOfAFactoryPreset)
{
    // Factory cables may only use these five colour names.
    const juce::StringArray colours { "red", "blue", "yellow", "green", "white" };

    for (const auto& row : factoryRows)
    {
        SCOPED_TRACE (row.id);
        const auto text = resourceText (row.id);
        ASSERT_TRUE (text.isNotEmpty());

        // LF line ends, one space of indentation per level, no final line end.
        EXPECT_FALSE (text.containsChar ('\r'));
        EXPECT_TRUE (text.endsWithChar ('}'));
        // depth counts brackets opened on earlier lines. A line's indent must equal depth, or
        // depth - 1 when it starts with a closer. Example: the knobs object opens at depth 1, its
        // entries have indent 2, and its closing brace has indent 1.
        int depth = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto body = line.trimStart();
            const int indent = line.length() - body.length();
            const bool closes = body.startsWithChar ('}') || body.startsWithChar (']');
            EXPECT_EQ (indent, closes ? depth - 1 : depth) << line;
            EXPECT_FALSE (line.startsWithChar ('\t'));
            // Brackets are counted only after the indent check, so an opening bracket indents the
            // lines that follow, not its own line.
            for (auto c : body)
            {
                if (c == '{' || c == '[')
                    ++depth;
                if (c == '}' || c == ']')
                    --depth;
            }
        }
        // Reaching zero at the end means every opened bracket was closed.
        EXPECT_EQ (depth, 0);

        const auto json = juce::JSON::parse (text);
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr);
        // The property set keeps the order of the text, so checking names by index enforces the
        // key order as well as the keys themselves.
        const auto& top = object->getProperties();
        ASSERT_EQ (top.size(), 5);
        const char* keys[] = { "name", "category", "knobs", "cables", "settings" };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (top.getName (i).toString(), keys[i]);
        EXPECT_EQ (json["name"].toString(), row.name);
        EXPECT_EQ (json["category"].toString(), row.category);

        // All 36 knobs in table order; the rotary switches as integers, the rest with a decimal point.
        auto* knobs = json["knobs"].getDynamicObject();
        ASSERT_NE (knobs, nullptr);
        ASSERT_EQ (knobs->getProperties().size(), numKnobs);
        for (int i = 0; i < numKnobs; ++i)
        {
            const auto& value = knobs->getProperties().getValueAt (i);
            EXPECT_EQ (knobs->getProperties().getName (i).toString(), knobInfos[i].id);
            // Knobs with four steps are the rotary switches, stored as integers from 0 to 3. All
            // other knobs are doubles from 0 to 1.
            if (knobInfos[i].steps == 4)
            {
                EXPECT_TRUE (value.isInt()) << knobInfos[i].id;
                EXPECT_TRUE ((int) value >= 0 && (int) value <= 3) << knobInfos[i].id;
            }
            else
            {
                EXPECT_TRUE (value.isDouble()) << knobInfos[i].id;
                EXPECT_TRUE ((double) value >= 0.0 && (double) value <= 1.0) << knobInfos[i].id;
            }
        }

        const auto* cables = json["cables"].getArray();
        ASSERT_NE (cables, nullptr);
        EXPECT_EQ (cables->size(), row.cables);
        for (const auto& cable : *cables)
        {
            // Each cable must have exactly src, dst and color in that order. Both jack names must
            // resolve, and the cable must run from an output to an input.
            const auto& properties = cable.getDynamicObject()->getProperties();
            ASSERT_EQ (properties.size(), 3);
            EXPECT_EQ (properties.getName (0).toString(), "src");
            EXPECT_EQ (properties.getName (1).toString(), "dst");
            EXPECT_EQ (properties.getName (2).toString(), "color");
            const int src = findJack (cable["src"].toString().toRawUTF8());
            const int dst = findJack (cable["dst"].toString().toRawUTF8());
            ASSERT_TRUE (src >= 0 && dst >= 0) << cable["src"].toString() << " " << cable["dst"].toString();
            EXPECT_TRUE (jackInfos[src].isOutput && ! jackInfos[dst].isOutput);
            EXPECT_TRUE (colours.contains (cable["color"].toString())) << cable["color"].toString();
        }

        auto* settings = json["settings"].getDynamicObject();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getProperties().size(), row.settings);
        for (const auto& setting : settings->getProperties())
        {
            const auto id = setting.name.toString();
            // Each setting must be known, must not be one of the four global settings, must have
            // the JSON type isIntegerSetting expects, and must lie within its min and max.
            const int r = findSetting (id.toRawUTF8());
            ASSERT_GE (r, 0) << id;
            EXPECT_FALSE (juce::StringArray ({ "quality", "output", "midi_out", "bend_range" }).contains (id)) << id;
            EXPECT_EQ (setting.value.isInt(), isIntegerSetting (id)) << id;
            EXPECT_TRUE (setting.value.isInt() || setting.value.isDouble()) << id;
            const auto& info = settingInfos()[(size_t) r];
            EXPECT_TRUE ((double) setting.value >= info.min && (double) setting.value <= info.max) << id;
        }
        // This is a string comparison. "_27_..." sorts before "_28", and "_28_..." sorts after it
        // because "_28" is its prefix, so rows 01 to 27 must have no settings.
        if (juce::String (row.id) < "_28")
        {
            EXPECT_EQ (row.settings, 0);
        }
    }
}

TEST (FactoryPresets, SyntheBassAndWindChimesAreAsPublished)
{
    struct KnobCase
    {
        const char* id;
        float bass;
        float chimes;
    };
    // Each row gives the knob's exact value in Synthe Bass, then in Wind Chimes. Whole numbers are
    // rotary switch positions.
    const KnobCase knobs[] = {
        { "vco1_wave", 0, 2 },         { "vco1_pw", 0.0f, 0.3f },     { "vco1_scale", 0, 3 },
        { "vco2_wave", 0, 3 },         { "vco2_pitch", 0.5f, 0.72f }, { "vco2_scale", 1, 3 },
        { "portamento", 0, 0 },        { "master_tune", 0.5f, 0.5f }, { "vco1_level", 1.0f, 0.2f },
        { "vco2_level", 0.0f, 1.0f },  { "fm_mg", 0.5f, 0.7f },       { "fm_eg1", 0, 0 },
        { "hpf_cutoff", 0.3f, 0.4f },  { "hpf_peak", 0.5f, 0.2f },    { "hpf_mod_mg", 0, 0 },
        { "hpf_mod_eg2", 0.5f, 0 },    { "lpf_cutoff", 0.4f, 0.8f },  { "lpf_peak", 0.5f, 0.2f },
        { "lpf_mod_mg", 0, 0 },        { "lpf_mod_eg2", 0.6f, 0 },    { "mg_wave", 0.5f, 0.5f },
        { "mg_freq", 0.5f, 0.7f },     { "eg1_delay", 0, 0 },         { "eg1_attack", 0, 0 },
        { "eg1_release", 0, 0 },       { "eg2_hold", 0, 0 },          { "eg2_attack", 0, 0 },
        { "eg2_decay", 0.2f, 0.6f },   { "eg2_sustain", 0.3f, 0.0f }, { "eg2_release", 0.1f, 0.7f },
        { "volume", 0.7f, 0.7f },      { "esp_level", 0.5f, 0.5f },   { "esp_lowcut", 1.0f, 1.0f },
        { "esp_highcut", 0.0f, 0.0f }, { "esp_cvadj", 0.5f, 0.5f },   { "esp_thresh", 0.5f, 0.5f },
    };

    const auto bass = presetFromVar (juce::JSON::parse (resourceText ("_01_synthe_bass_json")));
    const auto chimes = presetFromVar (juce::JSON::parse (resourceText ("_34_wind_chimes_json")));
    for (const auto& k : knobs)
    {
        // findKnob maps the knob identifier to its index in the decoded knob array. Equality is
        // exact because the values are stored as written.
        EXPECT_EQ (bass.knobs[(size_t) findKnob (k.id)], k.bass) << k.id;
        EXPECT_EQ (chimes.knobs[(size_t) findKnob (k.id)], k.chimes) << k.id;
    }

    // Synthe Bass has a single cable and an empty settings object.
    EXPECT_EQ (bass.cables, (std::vector<Cable> { { findJack ("wheel_out"), findJack ("total_in"), "red" } }));
    EXPECT_TRUE (bass.settings.isEmpty());

    const std::vector<Cable> chimeCables = {
        { findJack ("white_out"), findJack ("sh_in"), "red" },
        { findJack ("sh_out"), findJack ("total_in"), "blue" },
        { findJack ("mg_sq_out"), findJack ("kbd_trig_in"), "yellow" },
        { findJack ("mg_sq_out"), findJack ("sh_clock_in"), "green" },
    };
    EXPECT_EQ (chimes.cables, chimeCables);

    juce::NamedValueSet chimeSettings;
    chimeSettings.set ("mg_sync", 1);
    chimeSettings.set ("dly_on", 1);
    chimeSettings.set ("dly_time", 7);
    chimeSettings.set ("dly_fb", 0.5);
    chimeSettings.set ("dly_mix", 0.3);
    chimeSettings.set ("dly_tone", 0.7);
    chimeSettings.set ("rev_on", 1);
    chimeSettings.set ("rev_size", 0.92);
    chimeSettings.set ("rev_mix", 0.5);
    chimeSettings.set ("rev_damp", 0.4);
    EXPECT_EQ (chimes.settings, chimeSettings);
}

// construction alone must fill the library from the embedded presets and load program 0.
TEST (PresetLibrary, ConstructionBuildsTheFactoryLibraryAndLoadsSyntheBass)
{
    presettest::TemporaryHome home;
    MorvaneProcessor p;

    ASSERT_EQ (p.presets.size(), 51u);
    for (size_t i = 0; i < 51; ++i)
    {
        EXPECT_EQ (p.presets[i].name, factoryRows[i].name);
        EXPECT_EQ (p.presets[i].category, factoryRows[i].category);
        EXPECT_TRUE (p.presets[i].isFactory);
        // Factory presets come from embedded resources, not from disk, so filePath is empty.
        EXPECT_TRUE (p.presets[i].filePath.isEmpty());
        EXPECT_TRUE (p.presets[i].json.isObject());
        EXPECT_EQ (p.getProgramName ((int) i), factoryRows[i].name);
    }
    EXPECT_EQ (p.getNumPrograms(), 51);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.currentPresetName, "Synthe Bass");
    EXPECT_EQ (p.cables, (std::vector<Cable> { { findJack ("wheel_out"), findJack ("total_in"), "red" } }));
    // routing is indexed by destination jack and holds the jack that feeds it.
    EXPECT_EQ (p.routing[findJack ("total_in")].load(), findJack ("wheel_out"));

    // Its knobs are set, every setting keeps its default.
    EXPECT_EQ (presettest::plainValue (p, "vco1_scale"), 0.0f);
    EXPECT_EQ (presettest::plainValue (p, "lpf_mod_eg2"), 0.6f);
    EXPECT_EQ (presettest::plainValue (p, "eg2_sustain"), 0.3f);
    // Synthe Bass has no settings, so every setting must sit at its default.
    for (size_t r = 0; r < settingInfos().size(); ++r)
        EXPECT_EQ (p.settingParams[r]->load(), settingInfos()[r].defaultValue) << settingInfos()[r].id;
}

// Loads every factory preset in turn on one processor, so values left over from the previous
// preset must not survive.
TEST (PresetLibrary, EveryFactoryPresetLoadsWithItsCablesAndSettings)
{
    MorvaneProcessor p;
    for (int i = 0; i < 51; ++i)
    {
        SCOPED_TRACE (factoryRows[i].name);
        int presetChanges = 0;
        // The callback is reassigned each pass, so the count covers only this loadPreset call,
        // which must fire it exactly once.
        p.onPresetChanged = [&] { ++presetChanges; };
        p.loadPreset (i);
        EXPECT_EQ (presetChanges, 1);
        EXPECT_EQ (p.getCurrentProgram(), i);
        EXPECT_EQ (p.currentPresetName, factoryRows[i].name);
        EXPECT_EQ ((int) p.cables.size(), factoryRows[i].cables);

        const auto preset = presetFromVar (p.presets[(size_t) i].json);
        for (int k = 0; k < numKnobs; ++k)
            EXPECT_EQ (p.knobParams[k]->load(), preset.knobs[(size_t) k]) << knobInfos[k].id;
        // EXPECT_FLOAT_EQ is used because the preset holds the setting as a double while the
        // processor holds it as a float.
        for (const auto& setting : preset.settings)
            EXPECT_FLOAT_EQ (presettest::plainValue (p, setting.name.toString().toRawUTF8()),
                             (float) (double) setting.value)
                << setting.name.toString();
        presettest::expectSaneProcessor (p);
    }
}

// Indexes outside 0 to 50, including the most negative int, must change nothing and be named
// "Init".
TEST (PresetLibrary, ProgramInterfaceIgnoresIndexesOutsideTheLibrary)
{
    MorvaneProcessor p;
    p.loadPreset (3);
    const auto before = presettest::allValues (p);

    for (int index : { -1, 51, 1000, std::numeric_limits<int>::min() })
    {
        p.loadPreset (index);
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getProgramName (index), "Init");
    }
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.currentPresetName, "Voice");
    EXPECT_EQ (presettest::allValues (p), before);

    // Index 14 is Acid Bass, the fifteenth row of factoryRows.
    p.setCurrentProgram (14);
    EXPECT_EQ (p.getCurrentProgram(), 14);
    EXPECT_EQ (p.currentPresetName, "Acid Bass");
}

TEST (PresetLibrary, ApplyingClampsKnobsResetsSettingsAndLeavesTheGlobalOnes)
{
    MorvaneProcessor p;
    // Moves local and global settings away from their defaults, so the test can see which ones the
    // preset resets.
    for (const auto& [id, value] : { std::pair { "voices", 4.0f },
                                     { "quality", 1.0f },
                                     { "midi_out", 3.0f },
                                     { "output", -6.0f },
                                     { "bend_range", 7.0f },
                                     { "dly_fb", 0.8f } })
        presettest::setPlain (p, id, value);

    // vco1_wave 7 and volume -1 are out of range, and vco2_scale 1.6 lies between switch
    // positions. Some settings are text, one is far beyond any double, gain is not a setting, and
    // quality, midi_out, output and bend_range try to change the global settings.
    const auto preset = presetFromVar (juce::JSON::parse (R"({
        "name": "Edge", "knobs": {"vco1_wave": 7, "volume": -1, "vco2_scale": 1.6, "lpf_cutoff": 0.25},
        "settings": {"quality": 0, "midi_out": 0, "output": 3, "bend_range": 2, "unison": 2, "dly_time": 99,
                     "rev_mix": "0.5", "detune": " 30 ", "dly_mix": "nan", "rev_size": 1e999, "gain": 1}})"));
    int cableChanges = 0, presetChanges = 0;
    p.onCablesChanged = [&] { ++cableChanges; };
    p.onPresetChanged = [&] { ++presetChanges; };
    // Steam Locomotive has two cables, so applying a preset without cables must clear them.
    p.loadPreset (5);
    // applyPreset must not change the program index.
    const int index = p.getCurrentProgram();
    p.applyPreset (preset);

    // 7 clamps to 3, -1 clamps to 0, and 1.6 rounds to switch position 2.
    EXPECT_EQ (presettest::plainValue (p, "vco1_wave"), 3.0f);
    EXPECT_EQ (presettest::plainValue (p, "volume"), 0.0f);
    EXPECT_EQ (presettest::plainValue (p, "vco2_scale"), 2.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "lpf_cutoff"), 0.25f);

    // Omitted settings and those that are not finite return to their defaults, out-of-range ones
    // are clamped, numeric text converts.
    EXPECT_EQ (presettest::plainValue (p, "voices"), 0.0f);
    // unison 2 is in range and kept. dly_time 99 clamps to its maximum 11. voices and dly_fb are
    // omitted, so they fall back to 0 and 0.35. dly_mix "nan" and rev_size 1e999 fall back to 0.25
    // and 0.6.
    EXPECT_EQ (presettest::plainValue (p, "unison"), 2.0f);
    EXPECT_EQ (presettest::plainValue (p, "dly_time"), 11.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "dly_fb"), 0.35f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "rev_mix"), 0.5f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "detune"), 30.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "dly_mix"), 0.25f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "rev_size"), 0.6f);

    // The four global settings keep their values.
    EXPECT_EQ (presettest::plainValue (p, "quality"), 1.0f);
    EXPECT_EQ (presettest::plainValue (p, "midi_out"), 3.0f);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "output"), -6.0f);
    EXPECT_EQ (presettest::plainValue (p, "bend_range"), 7.0f);

    EXPECT_EQ (p.currentPresetName, "Edge");
    EXPECT_TRUE (p.cables.empty());
    EXPECT_EQ (p.getCurrentProgram(), index);
    // The counts cover both the loadPreset call and the applyPreset call.
    EXPECT_EQ (cableChanges, 2);
    EXPECT_EQ (presetChanges, 2);
    presettest::expectSaneProcessor (p);
}

// Non-finite knob values are not clamped. -infinity on vco1_wave gives its default 1, not its
// minimum 0.
TEST (PresetLibrary, NonFiniteKnobsOfAPresetMadeInCodeTakeTheirDefaults)
{
    MorvaneProcessor p;
    Preset preset;
    // Index 30 is volume, 16 is lpf_cutoff and 0 is vco1_wave, as the checks below read them.
    preset.knobs[30] = std::numeric_limits<float>::quiet_NaN();
    preset.knobs[16] = std::numeric_limits<float>::infinity();
    preset.knobs[0] = -std::numeric_limits<float>::infinity();
    preset.settings.set ("detune", std::numeric_limits<double>::quiet_NaN());
    p.applyPreset (preset);
    EXPECT_FLOAT_EQ (presettest::plainValue (p, "volume"), 0.7f);
    EXPECT_EQ (presettest::plainValue (p, "lpf_cutoff"), 1.0f);
    EXPECT_EQ (presettest::plainValue (p, "vco1_wave"), 1.0f);
    EXPECT_EQ (presettest::plainValue (p, "detune"), 12.0f);
}

// A default Preset with only its name set must clear cables and return every knob and setting to
// its default, while the program index stays put.
TEST (PresetLibrary, InitResetsTheSoundButNotTheProgram)
{
    MorvaneProcessor p;
    p.loadPreset (33); // Wind Chimes: cables and settings
    Preset init;
    init.name = "Init";
    p.applyPreset (init);

    EXPECT_EQ (p.getCurrentProgram(), 33);
    EXPECT_EQ (p.currentPresetName, "Init");
    EXPECT_TRUE (p.cables.empty());
    // -1 in routing means no cable feeds that jack.
    for (int i = 0; i < numJacks; ++i)
        EXPECT_EQ (p.routing[i].load(), -1);
    const auto defaults = defaultKnobValues();
    for (int k = 0; k < numKnobs; ++k)
        EXPECT_EQ (p.knobParams[k]->load(), defaults[(size_t) k]) << knobInfos[k].id;
    for (size_t r = 0; r < settingInfos().size(); ++r)
        EXPECT_EQ (p.settingParams[r]->load(), settingInfos()[r].defaultValue) << settingInfos()[r].id;
}

// capturePreset copies the raw knob values and the cables. It lists only those non-global settings
// that differ from their defaults by more than 1e-4.
TEST (PresetLibrary, CaptureTakesRawValuesCablesAndChangedSettingsOnly)
{
    MorvaneProcessor p;
    p.loadPreset (33);
    presettest::setPlain (p, "volume", 0.33f);
    // quality and output are global settings, so they must stay out of the capture even though
    // they were changed.
    presettest::setPlain (p, "quality", 1.0f);
    presettest::setPlain (p, "output", -3.0f);
    presettest::setPlain (p, "detune", 12.00005f); // within 1e-4 of its default
    presettest::setPlain (p, "spread", 0.75f);

    const auto captured = p.capturePreset ("Snap", "User");
    EXPECT_EQ (captured.name, "Snap");
    EXPECT_EQ (captured.category, "User");
    EXPECT_EQ (captured.knobs[30], p.knobParams[30]->load());
    // vco1_wave in Wind Chimes is switch position 2, captured as the raw value 2.0.
    EXPECT_EQ (captured.knobs[0], 2.0f);
    EXPECT_EQ (captured.cables, p.cables);

    juce::StringArray names;
    for (const auto& s : captured.settings)
        names.add (s.name.toString());
    EXPECT_EQ (names, juce::StringArray ({ "spread", "mg_sync", "dly_on", "dly_time", "dly_fb", "dly_tone", "dly_mix",
                                           "rev_on", "rev_size", "rev_mix" })); // "rev_damp" is at its default
    EXPECT_TRUE (captured.settings["spread"].isDouble());
    // The float 0.75 is stored as a double setting with the same value.
    EXPECT_EQ ((double) captured.settings["spread"], (double) 0.75f);

    // Applying what was captured gives the same sound again.
    p.loadPreset (0);
    p.applyPreset (captured);
    EXPECT_EQ (p.capturePreset ("Snap", "User"), captured);
}
