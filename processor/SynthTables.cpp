/*
 * Defines the tables that SynthTables.h declares: jack rows with panel position and direction,
 * knob rows with geometry, their captions and default values, and the setting rows. Each table
 * lists its rows in the order the Jack, Knob and Setting enums number them, so an enum value
 * indexes its row directly. The find functions go the other way, from an identifier string to that
 * index, by linear search. settingInfos builds its vector on the first call and returns the same
 * one afterwards. portamentoSeconds turns the portamento knob's value into a glide time.
 */
#include "SynthTables.h"

// clang-format off
const JackInfo jackInfos[numJacks] = {
    { "total_in", 971.8f, 109.9f, false },
    { "freq_in", 1055.4f, 109.9f, false },
    { "ext_sig_in", 1123.8f, 109.9f, false },
    { "hpf_cut_in", 1189.8f, 109.9f, false },
    { "lpf_cut_in", 1263.3f, 109.9f, false },
    { "gain_in", 1341.9f, 109.9f, false },
    { "signal_out", 1537.6f, 51.4f, true },
    { "phones_out", 1537.6f, 109.9f, true },
    { "mg_tri_out", 971.8f, 186.1f, true },
    { "mg_sq_out", 1088.3f, 186.1f, true },
    { "eg1_out", 1145.6f, 186.1f, true },
    { "eg2_rev_out", 1373.6f, 186.1f, true },
    { "vco2_cv_in", 1422.0f, 216.0f, false },
    { "vco12_cv_in", 1478.7f, 186.1f, false },
    { "kbd_cv_out", 1537.0f, 186.1f, true },
    { "sh_clock_in", 1030.0f, 245.3f, false },
    { "eg1_rev_out", 1145.6f, 245.3f, true },
    { "vca_ctrl_in", 1203.9f, 245.3f, false },
    { "eg1_trig_in", 1296.5f, 245.3f, false },
    { "kbd_trig_in", 1478.7f, 245.3f, false },
    { "kbd_trig_out", 1536.4f, 245.3f, true },
    { "sh_in", 971.8f, 304.1f, false },
    { "sh_out", 1087.4f, 304.1f, true },
    { "vca_in", 1145.0f, 304.1f, false },
    { "vca_out", 1236.1f, 304.1f, true },
    { "pink_out", 1296.5f, 304.4f, true },
    { "white_out", 1412.7f, 304.4f, true },
    { "wheel_out", 1476.6f, 304.4f, true },
    { "msw_out", 1535.5f, 304.4f, true },
    { "esp_in", 970.6f, 385.4f, false },
    { "esp_amp_out", 1087.4f, 385.4f, true },
    { "esp_bpf_out", 1204.5f, 385.4f, true },
    { "esp_fv_out", 1322.5f, 385.4f, true },
    { "esp_env_out", 1476.6f, 385.4f, true },
    { "esp_trig_out", 1534.9f, 385.4f, true },
};

// Each row holds id, x, y, radius, angle range, step count and the big flag. The four VCO wave and
// scale knobs have 4 steps and sweep -50 to 50; every other knob has 0 steps and sweeps -150 to
// 150. Big knobs have radius 35.3 and the rest 25.7. The ids are also the PARAM ids that the saved
// state keeps, so renaming one drops that knob's stored value when an older state is restored.
const KnobInfo knobInfos[numKnobs] = {
    { "vco1_wave", 67.2f, 95.6f, 35.3f, -50.0f, 50.0f, 4, true },
    { "vco1_pw", 74.7f, 210.6f, 25.7f, -150.0f, 150.0f, 0, false },
    { "vco1_scale", 68.7f, 325.6f, 35.3f, -50.0f, 50.0f, 4, true },
    { "vco2_wave", 194.2f, 95.6f, 35.3f, -50.0f, 50.0f, 4, true },
    { "vco2_pitch", 197.2f, 210.6f, 25.7f, -150.0f, 150.0f, 0, false },
    { "vco2_scale", 194.2f, 325.6f, 35.3f, -50.0f, 50.0f, 4, true },
    { "portamento", 74.7f, 463.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "master_tune", 197.2f, 463.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "vco1_level", 315.2f, 98.6f, 25.7f, -150.0f, 150.0f, 0, false },
    { "vco2_level", 316.7f, 225.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "fm_mg", 316.7f, 377.9f, 25.7f, -150.0f, 150.0f, 0, false },
    { "fm_eg1", 318.1f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "hpf_cutoff", 425.7f, 97.1f, 35.3f, -150.0f, 150.0f, 0, true },
    { "hpf_peak", 427.2f, 224.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "hpf_mod_mg", 427.2f, 376.4f, 25.7f, -150.0f, 150.0f, 0, false },
    { "hpf_mod_eg2", 427.2f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "lpf_cutoff", 537.7f, 97.1f, 35.3f, -150.0f, 150.0f, 0, true },
    { "lpf_peak", 538.6f, 224.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "lpf_mod_mg", 539.2f, 376.4f, 25.7f, -150.0f, 150.0f, 0, false },
    { "lpf_mod_eg2", 539.8f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "mg_wave", 648.2f, 376.4f, 25.7f, -150.0f, 150.0f, 0, false },
    { "mg_freq", 650.3f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg1_delay", 761.8f, 289.2f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg1_attack", 761.8f, 377.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg1_release", 761.8f, 465.1f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg2_hold", 872.3f, 98.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg2_attack", 872.3f, 201.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg2_decay", 872.3f, 289.2f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg2_sustain", 872.3f, 377.0f, 25.7f, -150.0f, 150.0f, 0, false },
    { "eg2_release", 872.3f, 465.1f, 25.7f, -150.0f, 150.0f, 0, false },
    { "volume", 1443.5f, 84.5f, 35.3f, -150.0f, 150.0f, 0, true },
    { "esp_level", 984.9f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "esp_lowcut", 1072.1f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "esp_highcut", 1160.9f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "esp_cvadj", 1245.4f, 464.5f, 25.7f, -150.0f, 150.0f, 0, false },
    { "esp_thresh", 1335.3f, 465.7f, 25.7f, -150.0f, 150.0f, 0, false },
};

// Captions in knobInfos order, as label and section. Portamento, Master Tune and Volume have an
// empty section.
const KnobLabel knobLabels[numKnobs] = {
    { "Wave Form", "VCO 1" },
    { "PW", "VCO 1" },
    { "Scale", "VCO 1" },
    { "Wave Form", "VCO 2" },
    { "Pitch", "VCO 2" },
    { "Scale", "VCO 2" },
    { "Portamento", "" },
    { "Master Tune", "" },
    { "VCO 1 Level", "Mixer" },
    { "VCO 2 Level", "Mixer" },
    { "MG/T.Ext", "Freq Mod" },
    { "EG1/Ext", "Freq Mod" },
    { "Cutoff", "HPF" },
    { "Peak", "HPF" },
    { "MG/T.Ext", "HPF" },
    { "EG2/Ext", "HPF" },
    { "Cutoff", "LPF" },
    { "Peak", "LPF" },
    { "MG/T.Ext", "LPF" },
    { "EG2/Ext", "LPF" },
    { "Wave Form", "MG" },
    { "Frequency", "MG" },
    { "Delay", "EG1" },
    { "Attack", "EG1" },
    { "Release", "EG1" },
    { "Hold", "EG2" },
    { "Attack", "EG2" },
    { "Decay", "EG2" },
    { "Sustain", "EG2" },
    { "Release", "EG2" },
    { "Volume", "" },
    { "Signal Level", "ESP" },
    { "Low Cut", "ESP" },
    { "High Cut", "ESP" },
    { "CV Adjust", "ESP" },
    { "Threshold", "ESP" },
};
// clang-format on

std::array<float, numKnobs> defaultKnobValues()
{
    // One default per knob, in Knob order, twelve to a line: the first line runs vco1Wave to
    // fmEg1, the second hpfCutoff to eg1Attack, and the third eg1Release to espThresh. So volume's
    // 0.7 is the seventh value of the third line. The stepped knobs take whole values, such as 2.0
    // for vco1_scale.
    return { { 1.0f, 0.0f, 2.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f,
               0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f,
               0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.7f, 0.5f, 1.0f, 0.0f, 1.0f, 0.5f } };
}

// For a choice row, numChoices equals the number of "|" labels, min is 0 and max is numChoices -
// 1, and the default is a label index. For example, voices has 6 labels, max 5 and default 0,
// which is "Mono"; midi_out defaults to 1, which is "Thru". A continuous row has 0 choices and
// null labels, and its text kind sets how it reads: spread's 0.6 reads as position 6, and
// voc_shift's -1 to 1 reads as -12 to 12 semitones. The four rows flagged global are bend_range,
// quality, midi_out and output. Row order must stay that of the Setting enum, and the ids are
// matched by the saved-state reader.
const std::vector<SettingInfo>& settingInfos()
{
    // clang-format off
    static const std::vector<SettingInfo> rows {
        { "voices", "Voices", 6, 0.0f, 5.0f, 0.0f, "Mono|2|4|6|8|12", SettingText::position, false },
        { "unison", "Unison", 4, 0.0f, 3.0f, 0.0f, "1|2|3|4", SettingText::position, false },
        { "detune", "Unison Detune", 0, 0.0f, 50.0f, 12.0f, nullptr, SettingText::cents, false },
        { "spread", "Stereo Spread", 0, 0.0f, 1.0f, 0.6f, nullptr, SettingText::position, false },
        { "priority", "Note Priority", 3, 0.0f, 2.0f, 1.0f, "Last|High|Low", SettingText::position, false },
        { "retrigger", "Retrigger", 2, 0.0f, 1.0f, 0.0f, "Off|On", SettingText::position, false },
        { "filter_rev", "Filter Revision", 2, 0.0f, 1.0f, 0.0f, "Rev 1 (Early)|Rev 2 (OTA)", SettingText::position, false },
        { "analog", "Analog Drift", 0, 0.0f, 1.0f, 0.35f, nullptr, SettingText::position, false },
        { "mg_sync", "MG Tempo Sync", 2, 0.0f, 1.0f, 0.0f, "Free|Sync", SettingText::position, false },
        { "bend_range", "Bend Range", 13, 0.0f, 12.0f, 0.0f, "0|1|2|3|4|5|6|7|8|9|10|11|12", SettingText::position, true },
        { "quality", "Oversampling", 2, 0.0f, 1.0f, 0.0f, "4x|8x", SettingText::position, true },
        { "midi_out", "MIDI Out", 4, 0.0f, 3.0f, 1.0f, "Off|Thru|Patch|Thru + Patch", SettingText::position, true },
        { "output", "Output", 0, -24.0f, 6.0f, 0.0f, nullptr, SettingText::decibels, true },
        { "voc_on", "Vocoder", 2, 0.0f, 1.0f, 0.0f, "Off|On", SettingText::position, false },
        { "voc_bands", "Vocoder Bands", 4, 0.0f, 3.0f, 2.0f, "8|12|16|20", SettingText::position, false },
        { "voc_gain", "Vocoder Input", 0, -12.0f, 24.0f, 6.0f, nullptr, SettingText::decibels, false },
        { "voc_shift", "Formant Shift", 0, -1.0f, 1.0f, 0.0f, nullptr, SettingText::semitones, false },
        { "voc_q", "Vocoder Q", 0, 0.0f, 1.0f, 0.5f, nullptr, SettingText::position, false },
        { "voc_attack", "Vocoder Attack", 0, 0.0f, 1.0f, 0.2f, nullptr, SettingText::vocoderAttack, false },
        { "voc_release", "Vocoder Release", 0, 0.0f, 1.0f, 0.3f, nullptr, SettingText::vocoderRelease, false },
        { "voc_hiss", "Vocoder Sibilance", 0, 0.0f, 1.0f, 0.4f, nullptr, SettingText::position, false },
        { "voc_mix", "Vocoder Mix", 0, 0.0f, 1.0f, 1.0f, nullptr, SettingText::position, false },
        { "dly_on", "Delay", 2, 0.0f, 1.0f, 0.0f, "Off|On", SettingText::position, false },
        { "dly_time", "Delay Time", 12, 0.0f, 11.0f, 6.0f, "1/32|1/16 T|1/16|1/16 D|1/8 T|1/8|1/8 D|1/4 T|1/4|1/4 D|1/2|1 bar", SettingText::position, false },
        { "dly_fb", "Delay Feedback", 0, 0.0f, 0.95f, 0.35f, nullptr, SettingText::position, false },
        { "dly_tone", "Delay Tone", 0, 0.0f, 1.0f, 0.6f, nullptr, SettingText::position, false },
        { "dly_mix", "Delay Mix", 0, 0.0f, 1.0f, 0.25f, nullptr, SettingText::position, false },
        { "rev_on", "Reverb", 2, 0.0f, 1.0f, 0.0f, "Off|On", SettingText::position, false },
        { "rev_size", "Reverb Size", 0, 0.0f, 1.0f, 0.6f, nullptr, SettingText::position, false },
        { "rev_damp", "Reverb Damping", 0, 0.0f, 1.0f, 0.4f, nullptr, SettingText::position, false },
        { "rev_mix", "Reverb Mix", 0, 0.0f, 1.0f, 0.25f, nullptr, SettingText::position, false },
    };
    // clang-format on
    return rows;
}

#include <cmath>

// Linear search over the 35 jack rows; an unknown id gives -1, which callers must test before
// indexing jackInfos.
int findJack (const char* id) noexcept { return findRow (jackInfos, numJacks, id); }

// Same search over the 36 knob rows; -1 for an id that no row has.
int findKnob (const char* id) noexcept { return findRow (knobInfos, numKnobs, id); }

int findSetting (const char* id) noexcept
{
    // The first call here may be the one that builds the static vector.
    const auto& rows = settingInfos();
    // The size is narrowed to int to fit findRow's count; with 31 rows it cannot overflow.
    return findRow (rows.data(), (int) rows.size(), id);
}

// The glide time grows exponentially with the knob value, from about 2 ms just above the threshold
// to about 2 s at full travel.
float portamentoSeconds (float x) noexcept
{
    // Written as a negated comparison so that NaN also returns 0 instead of reaching powf.
    // Negative values and anything below 0.01 give no glide.
    if (! (x >= 0.01f))
        return 0.0f;
    // Values above 1 are clamped, so the longest glide is 0.002 × 999.99994, which is about 2.0 s.
    const float c = x > 1.0f ? 1.0f : x;
    // Worked values: x = 0.5 gives 0.002 × 31.6, about 0.063 s; x = 0.01 gives 0.002 × 1.07, about
    // 2.1 ms. The time therefore jumps from 0 to about 2 ms at the threshold.
    return 0.002f * powf (999.99994f, c);
}
