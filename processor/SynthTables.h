#pragma once
// The synthesizer's vocabulary: the patch jacks, the panel knobs with their captions and defaults,
// and the settings of the extensions panel. Row indexes are the jack numbers, knob indexes and
// setting rows that the rest of the program uses. Plain data, no JUCE.

#include <array>
#include <cstring>
#include <vector>

constexpr int numJacks = 35;
constexpr int numKnobs = 36;
constexpr int numSettings = 31;

struct JackInfo
{
    const char* id;
    float x, y;
    bool isOutput;
};

struct KnobInfo
{
    const char* id;
    float x, y;
    float radius;
    float angleMin, angleMax;
    int steps;
    bool big;
};

struct KnobLabel
{
    const char* label;
    const char* section;
};

// How the value of a continuous setting reads (a choice setting shows its label).
enum class SettingText
{
    position, // ten times the value, a position from 0 to 10
    cents,
    decibels,
    semitones,     // twelve times the value
    vocoderAttack, // the milliseconds of the vocoder's attack curve
    vocoderRelease // the milliseconds of the vocoder's release curve
};

struct SettingInfo
{
    const char* id;
    const char* name;
    int numChoices;
    float min, max;
    float defaultValue;
    const char* choices; // labels joined by "|", null for a continuous setting
    SettingText text;    // position for every choice setting
    bool isGlobal;       // belongs to the installation rather than to a sound: presets neither set nor store it
};

// Jack numbers by name: each is the row of jackInfos whose identifier it spells (totalIn is the
// row of "total_in").
namespace Jack
{
// clang-format off
enum : int
{
    totalIn = 0, freqIn = 1, extSigIn = 2, hpfCutIn = 3, lpfCutIn = 4, gainIn = 5,
    signalOut = 6, phonesOut = 7, mgTriOut = 8, mgSqOut = 9, eg1Out = 10, eg2RevOut = 11,
    vco2CvIn = 12, vco12CvIn = 13, kbdCvOut = 14, shClockIn = 15, eg1RevOut = 16, vcaCtrlIn = 17,
    eg1TrigIn = 18, kbdTrigIn = 19, kbdTrigOut = 20, shIn = 21, shOut = 22, vcaIn = 23, vcaOut = 24,
    pinkOut = 25, whiteOut = 26, wheelOut = 27, mswOut = 28, espIn = 29, espAmpOut = 30,
    espBpfOut = 31, espFvOut = 32, espEnvOut = 33, espTrigOut = 34
};
// clang-format on
} // namespace Jack

// The semi-modular normalling: what each input jack carries while no cable feeds it. A source is
// the slot of an output jack as this sample has written it, the value another input jack hears,
// or one of the sources below that no jack carries; an output jack has none. The voice reads it
// at the step where it reads the input, so every source named here is already this sample's.
namespace Normal
{
enum : int
{
    none = -1,
    zero = numJacks, // a constant 0
    one,             // a constant 1 (an S&H clock that never falls)
    eg1,             // EG1's level
    eg2,             // EG2's level
    keyboardGate,    // the keyboard's gate
    voiceGate,       // the voice gate, after "kbd_trig_in" and the retrigger
    audioInput       // the engine's audio input, 0 without one
};
}

struct JackNormal
{
    int input;  // the input jack
    int source; // a jack number or a Normal source
};

// clang-format off
constexpr JackNormal jackNormals[] = {
    { Jack::totalIn, Jack::mgTriOut },          // the MG triangle
    { Jack::freqIn, Normal::eg1 },
    { Jack::extSigIn, Normal::zero },
    { Jack::hpfCutIn, Normal::eg2 },
    { Jack::lpfCutIn, Normal::eg2 },
    { Jack::gainIn, Normal::zero },
    { Jack::vco2CvIn, Jack::vco12CvIn },         // the VCO 1+2 CV
    { Jack::vco12CvIn, Jack::kbdCvOut },         // the keyboard CV
    { Jack::shClockIn, Normal::one },
    { Jack::vcaCtrlIn, Normal::eg1 },
    { Jack::eg1TrigIn, Normal::voiceGate },
    { Jack::kbdTrigIn, Normal::keyboardGate },
    { Jack::shIn, Normal::zero },
    { Jack::vcaIn, Normal::zero },
    { Jack::espIn, Normal::audioInput },
};
// clang-format on

// The normalled source of a jack, Normal::none for an output jack.
constexpr int normalSource (int jack) noexcept
{
    for (const auto& n : jackNormals)
        if (n.input == jack)
            return n.source;
    return Normal::none;
}

// Knob indexes by name: each is the row of knobInfos (and of knobLabels and defaultKnobValues)
// whose identifier it spells (vco1Wave is the row of "vco1_wave").
namespace Knob
{
// clang-format off
enum : int
{
    vco1Wave = 0, vco1Pw = 1, vco1Scale = 2, vco2Wave = 3, vco2Pitch = 4, vco2Scale = 5,
    portamento = 6, masterTune = 7, vco1Level = 8, vco2Level = 9, fmMg = 10, fmEg1 = 11,
    hpfCutoff = 12, hpfPeak = 13, hpfModMg = 14, hpfModEg2 = 15, lpfCutoff = 16, lpfPeak = 17,
    lpfModMg = 18, lpfModEg2 = 19, mgWave = 20, mgFreq = 21, eg1Delay = 22, eg1Attack = 23,
    eg1Release = 24, eg2Hold = 25, eg2Attack = 26, eg2Decay = 27, eg2Sustain = 28, eg2Release = 29,
    volume = 30, espLevel = 31, espLowcut = 32, espHighcut = 33, espCvadj = 34, espThresh = 35
};
// clang-format on
} // namespace Knob

// Setting rows by name: each is the row of settingInfos (and of the processor's settingParams)
// whose identifier it spells (filterRev is the row of "filter_rev").
namespace Setting
{
// clang-format off
enum : int
{
    voices = 0, unison = 1, detune = 2, spread = 3, priority = 4, retrigger = 5, filterRev = 6, analog = 7,
    mgSync = 8, bendRange = 9, quality = 10, midiOut = 11, output = 12, vocOn = 13, vocBands = 14, vocGain = 15,
    vocShift = 16, vocQ = 17, vocAttack = 18, vocRelease = 19, vocHiss = 20, vocMix = 21, dlyOn = 22,
    dlyTime = 23, dlyFb = 24, dlyTone = 25, dlyMix = 26, revOn = 27, revSize = 28, revDamp = 29, revMix = 30
};
// clang-format on
} // namespace Setting

extern const JackInfo jackInfos[numJacks];
extern const KnobInfo knobInfos[numKnobs];
extern const KnobLabel knobLabels[numKnobs];

std::array<float, numKnobs> defaultKnobValues();

// The 31 setting rows; built once (thread-safe) and kept for the program's life.
const std::vector<SettingInfo>& settingInfos();

// Index of the first of `count` rows whose `id` equals the given identifier, or -1.
template <typename Row>
int findRow (const Row* rows, int count, const char* id) noexcept
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp (rows[i].id, id) == 0)
            return i;
    return -1;
}

// Index of the row whose id equals the given identifier, or -1.
int findJack (const char* id) noexcept;
int findKnob (const char* id) noexcept;
int findSetting (const char* id) noexcept;

// Glide time of the "portamento" knob in seconds: 0 below 0.01, else 2 ms times 1000 to the power x.
float portamentoSeconds (float knobValue) noexcept;
