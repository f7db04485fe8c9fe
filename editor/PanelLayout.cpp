/*
 * Fills the tables that PanelLayout.h declares: the patch panel's LED positions, the extensions
 * panel's knobs with their radius, pointer sweep and step count, and each cable colour's body and
 * edge ARGB pair, named from cableColourNames. The arrays are sized by the header's counts, so an
 * extra initializer fails to compile and a missing one leaves a zeroed entry.
 */
#include "PanelLayout.h"

// Indexed as PanelView::ledLevel reads them: 0 mgLed, 1 egLed, 2 espPeakLed, 3 espTrigLed. Among
// the knobs, two-position ones sweep -40..40 degrees, four-position ones -60..60, and continuous
// ones -150..150.
const LedInfo ledInfos[numPanelLeds] = {
    { "mg_led", 650.3f, 289.2f },
    { "eg_led", 815.5f, 230.0f },
    { "esp_peak_led", 1400.7f, 348.9f },
    { "esp_trig_led", 1534.6f, 348.0f },
};

// clang-format off
const ExtKnobInfo extKnobInfos[numExtKnobs] = {
    { "voc_on", 88, 118, 25.7f, -40, 40, 2 },
    { "voc_bands", 206, 118, 25.7f, -60, 60, 4 },
    { "voc_gain", 324, 118, 25.7f, -150, 150, 0 },
    { "voc_shift", 88, 280, 25.7f, -150, 150, 0 },
    { "voc_q", 206, 280, 25.7f, -150, 150, 0 },
    { "voc_hiss", 324, 280, 25.7f, -150, 150, 0 },
    { "voc_attack", 88, 442, 25.7f, -150, 150, 0 },
    { "voc_release", 206, 442, 25.7f, -150, 150, 0 },
    { "voc_mix", 324, 442, 25.7f, -150, 150, 0 },
    { "voices", 480, 118, 25.7f, -70, 70, 6 },
    { "unison", 598, 118, 25.7f, -60, 60, 4 },
    { "detune", 480, 280, 25.7f, -150, 150, 0 },
    { "spread", 598, 280, 25.7f, -150, 150, 0 },
    { "priority", 480, 442, 25.7f, -50, 50, 3 },
    { "retrigger", 598, 442, 25.7f, -40, 40, 2 },
    { "dly_on", 755, 118, 25.7f, -40, 40, 2 },
    { "dly_time", 873, 118, 25.7f, -150, 150, 12 },
    { "dly_fb", 755, 280, 25.7f, -150, 150, 0 },
    { "dly_tone", 873, 280, 25.7f, -150, 150, 0 },
    { "dly_mix", 755, 442, 25.7f, -150, 150, 0 },
    { "rev_on", 1030, 118, 25.7f, -40, 40, 2 },
    { "rev_size", 1148, 118, 25.7f, -150, 150, 0 },
    { "rev_damp", 1030, 280, 25.7f, -150, 150, 0 },
    { "rev_mix", 1148, 280, 25.7f, -150, 150, 0 },
    { "filter_rev", 1305, 118, 25.7f, -40, 40, 2 },
    { "analog", 1423, 118, 25.7f, -150, 150, 0 },
    { "mg_sync", 1541, 118, 25.7f, -40, 40, 2 },
    { "bend_range", 1305, 280, 25.7f, -150, 150, 13 },
    { "quality", 1423, 280, 25.7f, -40, 40, 2 },
    { "midi_out", 1541, 280, 25.7f, -60, 60, 4 },
    { "output", 1423, 442, 25.7f, -150, 150, 0 },
};
// clang-format on

const CablePaint cablePaints[numCableColours] = {
    { cableColourNames[0], 0xffb3231c, 0xff661410 }, { cableColourNames[1], 0xff2452a8, 0xff142e60 },
    { cableColourNames[2], 0xffd8a21e, 0xff7b5c11 }, { cableColourNames[3], 0xff2f8a3c, 0xff1a4e22 },
    { cableColourNames[4], 0xffd9d8d2, 0xff7c7b78 }, { cableColourNames[5], 0xff1c1c1e, 0xff101011 },
};
