// The synthesizer's tables, the parameter layout and the value texts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "MorvaneProcessor.h"

namespace
{
// Builds the expected text from the literal's bytes read as UTF-8 rather than through
// juce::String's const char* constructor, so expected texts with multibyte sequences compare equal
// to the texts the code produces.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

// The id suffix alone decides each jack's direction, and the counts pin the table at 35 distinct
// ids: 15 inputs and 20 outputs.
TEST (SynthTables, JacksAreOutputsExactlyWhenTheirIdEndsInOut)
{
    int inputs = 0, outputs = 0;
    std::set<std::string> ids;
    for (const auto& jack : jackInfos)
    {
        const std::string id = jack.id;
        ids.insert (id);
        // The size guards keep compare's start position in range and reject ids that are only the
        // bare suffix; compare returns 0 only on an exact match of the tail.
        const bool endsOut = id.size() > 4 && id.compare (id.size() - 4, 4, "_out") == 0;
        const bool endsIn = id.size() > 3 && id.compare (id.size() - 3, 3, "_in") == 0;
        // Requiring the two flags to differ fails an id that ends in neither suffix as well as one
        // that would match both.
        EXPECT_NE (endsOut, endsIn) << id;
        EXPECT_EQ (jack.isOutput, endsOut) << id;
        (jack.isOutput ? outputs : inputs)++;
    }
    // Duplicate ids collapse in the set, so 35 here means every jack row has its own id.
    EXPECT_EQ (ids.size(), 35u);
    EXPECT_EQ (inputs, 15);
    EXPECT_EQ (outputs, 20);
    EXPECT_STREQ (jackInfos[0].id, "total_in");
    EXPECT_STREQ (jackInfos[32].id, "esp_fv_out");
    // Spot-checks one row's panel position so that a reordering of the table shows up, not just a
    // changed count.
    EXPECT_FLOAT_EQ (jackInfos[12].x, 1422.0f);
    EXPECT_FLOAT_EQ (jackInfos[12].y, 216.0f);
}

// Knob radius follows the big flag; four-step rotary switches sweep ±50 degrees and continuous
// knobs sweep ±150 with defaults inside 0..1.
TEST (SynthTables, KnobsDefaultsAndIdentifiersAreConsistent)
{
    const auto defaults = defaultKnobValues();
    std::set<std::string> ids;
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& knob = knobInfos[i];
        ids.insert (knob.id);
        EXPECT_FLOAT_EQ (knob.radius, knob.big ? 35.3f : 25.7f) << knob.id;
        if (knob.steps == 4)
        {
            EXPECT_EQ (knob.angleMin, -50.0f);
            EXPECT_EQ (knob.angleMax, 50.0f);
        }
        else
        {
            EXPECT_EQ (knob.steps, 0);
            EXPECT_EQ (knob.angleMin, -150.0f);
            EXPECT_EQ (knob.angleMax, 150.0f);
            // Only continuous knobs have fraction defaults; stepped knobs store a step index,
            // which the checks below show.
            EXPECT_GE (defaults[(size_t) i], 0.0f);
            EXPECT_LE (defaults[(size_t) i], 1.0f);
        }
    }
    // Knob ids and setting ids go into one set, so 36 knob rows plus 31 setting rows give 67 only
    // if no id repeats within or across the two tables.
    for (const auto& row : settingInfos())
        ids.insert (row.id);
    EXPECT_EQ (ids.size(), 67u);

    // Rotary switches 0, 2, 3 and 5 default to step indices, e.g. knob 2 defaults to 2, which
    // knobChoiceLabels (2) labels 8'.
    EXPECT_EQ (defaults[0], 1.0f);
    EXPECT_EQ (defaults[2], 2.0f);
    EXPECT_EQ (defaults[3], 0.0f);
    EXPECT_EQ (defaults[5], 1.0f);
    EXPECT_EQ (defaults[30], 0.7f);
    // An empty section string is a valid label entry, not a missing one.
    EXPECT_STREQ (knobLabels[6].section, "");
    EXPECT_STREQ (knobLabels[10].label, "MG/T.Ext");
}

TEST (SynthTables, SettingRowsAreOneStableVectorAndChoicesMatchTheirCounts)
{
    // settingInfos returns a reference; matching addresses for the container and its first element
    // show repeated calls share one vector whose storage does not move.
    const auto& first = settingInfos();
    const auto* row0 = &first[0];
    const auto& second = settingInfos();
    EXPECT_EQ (&first, &second);
    EXPECT_EQ (row0, &second[0]);
    ASSERT_EQ (first.size(), 31u);
    EXPECT_STREQ (first[0].id, "voices");
    EXPECT_STREQ (first[30].id, "rev_mix");

    for (const auto& row : first)
    {
        const auto choices = settingChoices (row);
        // The choice list length must equal numChoices for every row, including 0 for continuous
        // rows.
        EXPECT_EQ (choices.size(), row.numChoices) << row.id;
        if (row.numChoices > 0)
        {
            EXPECT_EQ (row.min, 0.0f);
            // Choice rows range over indices 0..n-1, e.g. dly_time has 12 choices, so min 0 and
            // max 11.
            EXPECT_EQ (row.max, (float) (row.numChoices - 1));
        }
    }

    const auto midiOut = settingChoices (first[(size_t) findSetting ("midi_out")]);
    EXPECT_EQ (midiOut[3], "Thru + Patch");
    const auto delayTimes = settingChoices (first[(size_t) findSetting ("dly_time")]);
    ASSERT_EQ (delayTimes.size(), 12);
    EXPECT_EQ (delayTimes[1], "1/16 T");
    EXPECT_EQ (delayTimes[11], "1 bar");
    const auto bend = settingChoices (first[(size_t) findSetting ("bend_range")]);
    ASSERT_EQ (bend.size(), 13);
    EXPECT_EQ (bend[0], "0");
    EXPECT_EQ (bend[12], "12");
    // A continuous row such as detune yields an empty list, not a single entry.
    EXPECT_TRUE (settingChoices (first[(size_t) findSetting ("detune")]).isEmpty());
}

TEST (SynthTables, JackKnobAndSettingNamesAreTheRowsOfTheirIdentifiers)
{
    struct Name
    {
        int row;
        const char* id;
    };
    const Name jacks[] = {
        { Jack::totalIn, "total_in" },
        { Jack::freqIn, "freq_in" },
        { Jack::extSigIn, "ext_sig_in" },
        { Jack::hpfCutIn, "hpf_cut_in" },
        { Jack::lpfCutIn, "lpf_cut_in" },
        { Jack::gainIn, "gain_in" },
        { Jack::signalOut, "signal_out" },
        { Jack::phonesOut, "phones_out" },
        { Jack::mgTriOut, "mg_tri_out" },
        { Jack::mgSqOut, "mg_sq_out" },
        { Jack::eg1Out, "eg1_out" },
        { Jack::eg2RevOut, "eg2_rev_out" },
        { Jack::vco2CvIn, "vco2_cv_in" },
        { Jack::vco12CvIn, "vco12_cv_in" },
        { Jack::kbdCvOut, "kbd_cv_out" },
        { Jack::shClockIn, "sh_clock_in" },
        { Jack::eg1RevOut, "eg1_rev_out" },
        { Jack::vcaCtrlIn, "vca_ctrl_in" },
        { Jack::eg1TrigIn, "eg1_trig_in" },
        { Jack::kbdTrigIn, "kbd_trig_in" },
        { Jack::kbdTrigOut, "kbd_trig_out" },
        { Jack::shIn, "sh_in" },
        { Jack::shOut, "sh_out" },
        { Jack::vcaIn, "vca_in" },
        { Jack::vcaOut, "vca_out" },
        { Jack::pinkOut, "pink_out" },
        { Jack::whiteOut, "white_out" },
        { Jack::wheelOut, "wheel_out" },
        { Jack::mswOut, "msw_out" },
        { Jack::espIn, "esp_in" },
        { Jack::espAmpOut, "esp_amp_out" },
        { Jack::espBpfOut, "esp_bpf_out" },
        { Jack::espFvOut, "esp_fv_out" },
        { Jack::espEnvOut, "esp_env_out" },
        { Jack::espTrigOut, "esp_trig_out" },
    };
    const Name knobs[] = {
        { Knob::vco1Wave, "vco1_wave" },
        { Knob::vco1Pw, "vco1_pw" },
        { Knob::vco1Scale, "vco1_scale" },
        { Knob::vco2Wave, "vco2_wave" },
        { Knob::vco2Pitch, "vco2_pitch" },
        { Knob::vco2Scale, "vco2_scale" },
        { Knob::portamento, "portamento" },
        { Knob::masterTune, "master_tune" },
        { Knob::vco1Level, "vco1_level" },
        { Knob::vco2Level, "vco2_level" },
        { Knob::fmMg, "fm_mg" },
        { Knob::fmEg1, "fm_eg1" },
        { Knob::hpfCutoff, "hpf_cutoff" },
        { Knob::hpfPeak, "hpf_peak" },
        { Knob::hpfModMg, "hpf_mod_mg" },
        { Knob::hpfModEg2, "hpf_mod_eg2" },
        { Knob::lpfCutoff, "lpf_cutoff" },
        { Knob::lpfPeak, "lpf_peak" },
        { Knob::lpfModMg, "lpf_mod_mg" },
        { Knob::lpfModEg2, "lpf_mod_eg2" },
        { Knob::mgWave, "mg_wave" },
        { Knob::mgFreq, "mg_freq" },
        { Knob::eg1Delay, "eg1_delay" },
        { Knob::eg1Attack, "eg1_attack" },
        { Knob::eg1Release, "eg1_release" },
        { Knob::eg2Hold, "eg2_hold" },
        { Knob::eg2Attack, "eg2_attack" },
        { Knob::eg2Decay, "eg2_decay" },
        { Knob::eg2Sustain, "eg2_sustain" },
        { Knob::eg2Release, "eg2_release" },
        { Knob::volume, "volume" },
        { Knob::espLevel, "esp_level" },
        { Knob::espLowcut, "esp_lowcut" },
        { Knob::espHighcut, "esp_highcut" },
        { Knob::espCvadj, "esp_cvadj" },
        { Knob::espThresh, "esp_thresh" },
    };

    const Name settings[] = {
        { Setting::voices, "voices" },        { Setting::unison, "unison" },
        { Setting::detune, "detune" },        { Setting::spread, "spread" },
        { Setting::priority, "priority" },    { Setting::retrigger, "retrigger" },
        { Setting::filterRev, "filter_rev" }, { Setting::analog, "analog" },
        { Setting::mgSync, "mg_sync" },       { Setting::bendRange, "bend_range" },
        { Setting::quality, "quality" },      { Setting::midiOut, "midi_out" },
        { Setting::output, "output" },        { Setting::vocOn, "voc_on" },
        { Setting::vocBands, "voc_bands" },   { Setting::vocGain, "voc_gain" },
        { Setting::vocShift, "voc_shift" },   { Setting::vocQ, "voc_q" },
        { Setting::vocAttack, "voc_attack" }, { Setting::vocRelease, "voc_release" },
        { Setting::vocHiss, "voc_hiss" },     { Setting::vocMix, "voc_mix" },
        { Setting::dlyOn, "dly_on" },         { Setting::dlyTime, "dly_time" },
        { Setting::dlyFb, "dly_fb" },         { Setting::dlyTone, "dly_tone" },
        { Setting::dlyMix, "dly_mix" },       { Setting::revOn, "rev_on" },
        { Setting::revSize, "rev_size" },     { Setting::revDamp, "rev_damp" },
        { Setting::revMix, "rev_mix" },
    };

    // Every row has exactly one name, and each name is the row that holds its identifier.
    const auto expectEveryRowNamedOnce = [] (const auto& names, auto findRowOf, int rowCount)
    {
        std::set<int> rows;
        for (const Name& name : names)
        {
            // findRowOf maps each identifier back to its row, so each constant must equal the row
            // index that holds its id.
            EXPECT_EQ (findRowOf (name.id), name.row) << name.id;
            rows.insert (name.row);
        }
        // Counting distinct rows catches two names pointing at one row as well as a row left
        // unnamed.
        EXPECT_EQ (rows.size(), (size_t) rowCount);
    };
    expectEveryRowNamedOnce (jacks, findJack, numJacks);
    expectEveryRowNamedOnce (knobs, findKnob, numKnobs);
    expectEveryRowNamedOnce (settings, findSetting, numSettings);
    // The setting count constant must also match the vector's actual size.
    EXPECT_EQ (settingInfos().size(), (size_t) numSettings);
}

TEST (SynthTables, KnobChoiceLabelsOnlyForTheFourRotarySwitches)
{
    // Running from -1 to 36 includes an index below the table and one past the knob rows;
    // out-of-range indices must yield an empty list rather than fail.
    for (int i = -1; i <= 36; ++i)
    {
        const auto labels = knobChoiceLabels (i);
        const bool rotary = i == 0 || i == 2 || i == 3 || i == 5;
        EXPECT_EQ (labels.size(), rotary ? 4 : 0) << i;
        // Guards knobInfos against the out-of-range indices the loop also visits.
        if (i >= 0 && i < numKnobs)
        {
            // A knob has four choice labels exactly when its table row has four steps.
            EXPECT_EQ (knobInfos[i].steps, rotary ? 4 : 0);
        }
    }
    EXPECT_EQ (knobChoiceLabels (2), juce::StringArray ({ "32'", "16'", "8'", "4'" }));
    EXPECT_EQ (knobChoiceLabels (3), juce::StringArray ({ "Sawtooth", "Square", "Narrow Pulse", "Ring" }));
}

TEST (ParameterTexts, KnobDisplayNames)
{
    // Display names join the knob's section and label, e.g. knob 8 gives Mixer VCO 1 Level.
    EXPECT_EQ (knobDisplayName (16), "LPF Cutoff");
    EXPECT_EQ (knobDisplayName (8), "Mixer VCO 1 Level");
    EXPECT_EQ (knobDisplayName (6), "Portamento");
    EXPECT_EQ (knobDisplayName (30), "Volume");
}

TEST (ParameterTexts, KnobValueTexts)
{
    // Stepped knobs round the value to the nearest step and clamp it: knob 0 at 1.4 is step 1
    // (Sawtooth), at 1.5 step 2 (Pulse), at -3 step 0 and at 7 step 3.
    struct Case
    {
        // Indices with no table row, 99 and -1, fall back to the plain form of value times ten
        // with one decimal, and the plain form does not clamp: knob 30 at 1.2 prints 12.0.
        int knob;
        // Bipolar knobs print (v - 0.5) times ten plus a unit: knob 4 at 0.25 gives -2.5 and -6.0
        // st over ±12 semitones, knob 7 at 0.49 gives -0.1 and -2 ct over ±100 cents, and
        // 0.5000001 shows the tiny cent value in exponent form.
        float value;
        // Portamento at 0.009 prints 0.1 but 0 ms because times below 0.01 are zero; knob 20 reads
        // Triangle from 0.47 to 0.53 and otherwise a ramp text with the value; knob 25 tops out at
        // 20 s where the other envelope times reach 10 s.
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        { 0, 1.0f, "Sawtooth" }, { 0, 1.4f, "Sawtooth" }, { 0, 1.5f, "Pulse" }, { 0, -3.0f, "Triangle" }, { 0, 7.0f, "Noise" },
        { 2, 2.0f, "8'" },
        { 1, 0.5f, "5.0" }, { 30, 0.7f, "7.0" }, { 30, 1.2f, "12.0" }, { 99, 0.25f, "2.5" }, { -1, 0.5f, "5.0" },
        { 4, 0.5f, "+0.0  (0.0 st)" }, { 4, 0.25f, "-2.5  (-6.0 st)" }, { 4, 1.0f, "+5.0  (12.0 st)" }, { 4, 0.0f, "-5.0  (-12.0 st)" },
        { 7, 0.5f, "+0.0  (0 ct)" }, { 7, 0.75f, "+2.5  (50 ct)" }, { 7, 0.0f, "-5.0  (-100 ct)" }, { 7, 0.49f, "-0.1  (-2 ct)" },
        { 7, 0.5000001f, "+0.0  (2.38419e-05 ct)" },
        { 6, 0.0f, "0.0  (0 ms)" }, { 6, 0.009f, "0.1  (0 ms)" }, { 6, 0.01f, "0.1  (2.1 ms)" }, { 6, 1.0f, "10.0  (2.00 s)" },
        { 12, 0.0f, "0.0  (50.1 Hz)" }, { 12, 0.5f, "5.0  (500 Hz)" }, { 16, 1.0f, "10.0  (15.03 kHz)" }, { 16, 0.0f, "0.0  (50.1 Hz)" },
        { 20, 0.5f, "Triangle" }, { 20, 0.47f, "Triangle" }, { 20, 0.53f, "Triangle" },
        { 20, 0.2f, "Ramp \xe2\x86\x98 2.0" }, { 20, 0.9f, "Ramp \xe2\x86\x97 9.0" },
        { 21, 0.0f, "0.0  (0.10 Hz)" }, { 21, 1.0f, "10.0  (25.1 Hz)" },
        { 22, 0.004f, "0.0  (0 ms)" }, { 22, 0.01f, "0.1  (0.0 ms)" }, { 22, 0.5f, "5.0  (1.25 s)" }, { 22, 1.0f, "10.0  (10.00 s)" },
        { 25, 1.0f, "10.0  (20.00 s)" },
        { 23, 0.0f, "0.0  (0.8 ms)" }, { 23, 1.0f, "10.0  (10.00 s)" }, { 26, 0.0f, "0.0  (0.8 ms)" },
        { 24, 0.0f, "0.0  (2.0 ms)" }, { 24, 1.0f, "10.0  (10.00 s)" }, { 27, 0.0f, "0.0  (2.0 ms)" }, { 29, 1.0f, "10.0  (10.00 s)" },
        { 32, 0.0f, "0.0  (50.0 Hz)" }, { 32, 0.5f, "5.0  (353.553 Hz)" }, { 32, 1.0f, "10.0  (2.50 kHz)" },
        { 33, 0.0f, "0.0  (100 Hz)" }, { 33, 1.0f, "10.0  (5.00 kHz)" },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (knobValueText (c.knob, c.value), utf8 (c.text)) << "knob " << c.knob << " at " << c.value;
}

TEST (ParameterTexts, CurvesPrintTheirOwnRounding)
{
    // Values where the texts' arithmetic rounds apart from the signal path's: the cutoff texts
    // evaluate the curve with 0.318 folded in, the vocoder times are 1 + 99 v^2 and 10 + 990 v^2
    // milliseconds rather than the seconds times 1000 (which would print 72.6 Hz, 500 Hz,
    // 1.71 kHz, 10.0 ms and 366.409 ms here).
    struct KnobCase
    {
        int knob;
        float value;
        const char* text;
    };
    // Hertz texts switch to kHz with two decimals from 1000 Hz up, which is why 0.700527 prints
    // 1.72 kHz.
    const KnobCase knobs[] = {
        { Knob::lpfCutoff, 0.100053929f, "1.0  (72.7 Hz)" },
        { Knob::hpfCutoff, 0.500000179f, "5.0  (500.001 Hz)" },
        { Knob::lpfCutoff, 0.700527072f, "7.0  (1.72 kHz)" },
    };
    for (const auto& c : knobs)
        EXPECT_EQ (knobValueText (c.knob, c.value), juce::String (c.text)) << "knob " << c.knob << " at " << c.value;

    struct SettingCase
    {
        const char* id;
        float value;
        const char* text;
    };
    // Release at 0.600008: v squared is about 0.36001, times 990 is 356.41, plus 10 gives 366.41
    // ms.
    const SettingCase settings[] = {
        { "voc_attack", 0.30067265f, "9.9 ms" },
        { "voc_release", 0.600008011f, "366.41 ms" },
    };
    for (const auto& c : settings)
        EXPECT_EQ (settingValueText (settingInfos()[(size_t) findSetting (c.id)], c.value), juce::String (c.text))
            << c.id;
}

// Non-positive and NaN durations print 0 ms, and from one second up the text switches to seconds
// with two decimals.
TEST (ParameterTexts, SecondsAndHertz)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (formatSeconds (0.0f), "0 ms");
    EXPECT_EQ (formatSeconds (-1.0f), "0 ms");
    EXPECT_EQ (formatSeconds (nan), "0 ms");
    EXPECT_EQ (formatSeconds (0.0123f), "12.3 ms");
    EXPECT_EQ (formatSeconds (0.005f), "5.0 ms");
    EXPECT_EQ (formatSeconds (0.25f), "250 ms");
    EXPECT_EQ (formatSeconds (0.2534f), "253.4 ms");
    EXPECT_EQ (formatSeconds (0.999f), "999 ms");
    EXPECT_EQ (formatSeconds (1.0f), "1.00 s");
    // 9.999 Hz keeps the two-decimal form and rounds up to 10.00 instead of moving to the next
    // form.
    EXPECT_EQ (formatHertz (9.999f), "10.00 Hz");
    EXPECT_EQ (formatHertz (0.1f), "0.10 Hz");
    EXPECT_EQ (formatHertz (55.55f), "55.5 Hz");
    EXPECT_EQ (formatHertz (100.0f), "100 Hz");
    EXPECT_EQ (formatHertz (440.0f), "440 Hz");
    EXPECT_EQ (formatHertz (523.251f), "523.251 Hz");
    EXPECT_EQ (formatHertz (1000.0f), "1.00 kHz");
}

// Continuous settings print in their units: voc_release at 0.5 is 10 + 990 × 0.25 = 257.5 ms,
// voc_shift ±1 maps to ±12 st, and voc_gain -0.04 keeps its sign as -0.0 dB.
TEST (ParameterTexts, SettingValueTexts)
{
    struct Case
    {
        // Choice settings round and clamp their index, so voices at -2 gives the first choice Mono
        // and at 5.6 gives the choice at index 6.
        const char* id;
        float value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        { "detune", 12.0f, "12.0 ct" }, { "output", 0.0f, "+0.0 dB" }, { "output", -24.0f, "-24.0 dB" },
        { "voc_gain", -0.04f, "-0.0 dB" }, { "voc_shift", 1.0f, "+12.0 st" }, { "voc_shift", -0.5f, "-6.0 st" },
        { "voc_attack", 0.0f, "1.0 ms" }, { "voc_attack", 1.0f, "100.0 ms" },
        { "voc_release", 0.0f, "10 ms" }, { "voc_release", 0.5f, "257.5 ms" }, { "voc_release", 1.0f, "1000 ms" },
        { "dly_fb", 0.95f, "9.5" }, { "spread", 0.6f, "6.0" },
        { "voices", 0.0f, "Mono" }, { "voices", 5.6f, "12" }, { "voices", -2.0f, "Mono" }, { "dly_time", 6.0f, "1/8 D" },
        { "midi_out", 3.0f, "Thru + Patch" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const int row = findSetting (c.id);
        // Stops the test before a negative row from an unknown id is used as an index.
        ASSERT_GE (row, 0) << c.id;
        EXPECT_EQ (settingValueText (settingInfos()[(size_t) row], c.value), c.text) << c.id << " at " << c.value;
    }
}

// knobIsBipolar must agree with the text: no choice labels and a reading of -5.0 at zero, i.e. the
// centred scale.
TEST (ParameterTexts, BipolarKnobsAndDecibelSettingsAreThoseTheirTextsShow)
{
    // The panels print a centred scale and a decibel scale for exactly these.
    for (int k = 0; k < numKnobs; ++k)
        EXPECT_EQ (knobChoiceLabels (k).isEmpty() && knobValueText (k, 0.0f).startsWith ("-5.0"), knobIsBipolar (k))
            << k;
    // settingIsDecibels must agree with a continuous row whose text at its minimum ends in dB.
    for (const auto& s : settingInfos())
        EXPECT_EQ (s.numChoices == 0 && settingValueText (s, s.min).endsWith (" dB"), settingIsDecibels (s)) << s.id;
}

TEST (ParameterTexts, PortamentoCurve)
{
    // Values below 0.01 and NaN give no glide at all.
    EXPECT_EQ (portamentoSeconds (0.0f), 0.0f);
    EXPECT_EQ (portamentoSeconds (0.009f), 0.0f);
    EXPECT_EQ (portamentoSeconds (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // The curve starts near 2.14 ms at 0.01 and is clamped at 2 s, so 3.0 still gives 2 s.
    EXPECT_NEAR (portamentoSeconds (0.01f), 0.00214f, 0.00001f);
    EXPECT_NEAR (portamentoSeconds (1.0f), 2.0f, 1.0e-5f);
    EXPECT_NEAR (portamentoSeconds (3.0f), 2.0f, 1.0e-5f);
}
