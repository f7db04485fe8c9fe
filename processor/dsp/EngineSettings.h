#pragma once
// The settings of the extensions panel as the sound engine sees them: refilled from the setting
// parameters at the start of every audio block. Plain values; consumers clamp where they need to.

struct EngineSettings
{
    int voices = 1;            // 1 (Mono), 2, 4, 6, 8 or 12
    int priority = 1;          // Mono note priority: 0 Last, 1 High, 2 Low
    bool retrigger = false;    // Mono legato notes restart the envelopes
    int filterRevision = 1;    // 1 or 2
    float analogDrift = 0.35f; // 0 to 1
    float bendRange = 2.0f;    // semitones, 0 to 12
    float wheel = 0.0f;        // -1 to 1
    bool momentarySwitch = false;
    float outputGain = 1.0f; // linear
    int unison = 1;          // voices per note, 1 to 4
    float detune = 12.0f;    // cents, 0 to 50
    float spread = 0.6f;     // 0 to 1
    bool mgSync = false;
    double bpm = 120.0;
    double beatPosition = 0.0; // at the start of the current segment
    bool isPlaying = false;
};

struct EffectSettings
{
    bool vocoderOn = false;
    int vocoderBands = 16;         // 8, 12, 16 or 20
    float vocoderShift = 0.0f;     // octaves, -1 to 1
    float vocoderQ = 0.5f;         // 0 to 1
    float vocoderAttack = 0.005f;  // seconds
    float vocoderRelease = 0.06f;  // seconds
    float vocoderSibilance = 0.4f; // 0 to 1
    float vocoderMix = 1.0f;       // 0 to 1
    float vocoderInputGain = 1.0f; // linear
    bool delayOn = false;
    float delayTimeBeats = 0.75f; // quarter notes
    float delayFeedback = 0.35f;  // 0 to 0.95
    float delayTone = 0.6f;       // 0 to 1
    float delayMix = 0.25f;       // 0 to 1
    bool reverbOn = false;
    float reverbSize = 0.6f;    // 0 to 1
    float reverbDamping = 0.4f; // 0 to 1
    float reverbMix = 0.25f;    // 0 to 1
};

// Choice indexes of the settings "voices", "voc_bands" and "dly_time".
constexpr int voiceCounts[6] = { 1, 2, 4, 6, 8, 12 };
constexpr int vocoderBandCounts[4] = { 8, 12, 16, 20 };
constexpr float delayBeats[12] = { 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 3.0f, 1.0f / 2.0f,
                                   3.0f / 4.0f, 2.0f / 3.0f, 1.0f,        3.0f / 2.0f, 2.0f,        4.0f };
