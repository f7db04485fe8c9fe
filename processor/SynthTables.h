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

struct SettingInfo
{
    const char* id;
    const char* name;
    int numChoices;
    float min, max;
    float defaultValue;
    const char* choices; // labels joined by "|", null for a continuous setting
};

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
