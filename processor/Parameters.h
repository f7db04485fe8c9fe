#pragma once
// Parameter names and value texts of the knobs and settings, and the choice labels of the
// rotary switches and choice settings.

#include <juce_core/juce_core.h>

#include "SynthTables.h"

// The four position labels of a rotary switch (knobs 0, 2, 3, 5); empty for every other index.
juce::StringArray knobChoiceLabels (int knobIndex);

// The choice labels of a setting row; empty for a continuous setting.
juce::StringArray settingChoices (const SettingInfo& row);

// "Section Label", or the label alone for a knob outside any section.
juce::String knobDisplayName (int knobIndex);

// True for the knobs that tune about their centre (VCO 2 pitch, master tune): their value text
// reads from -5 to +5 and the panel marks the middle.
bool knobIsBipolar (int knobIndex);

juce::String knobValueText (int knobIndex, float value);
juce::String settingValueText (const SettingInfo& row, float value);

// True for the settings whose value is a level in decibels (the output level, the vocoder input).
bool settingIsDecibels (const SettingInfo& row);

juce::String formatSeconds (float seconds);
juce::String formatHertz (float hertz);
