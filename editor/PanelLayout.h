#pragma once
// Where the panels place what the synthesizer tables do not: the four LEDs of the patch panel,
// the 31 setting knobs of the extensions panel and its input LED. Plain data in panel units, read
// by the editor's panels and by the artwork generator, so the printed panels and the views agree.

#include "PatchRule.h"

constexpr int numPanelLeds = 4;
constexpr int numExtKnobs = 31;

struct LedInfo
{
    const char* id;
    float x, y; // panel units; every LED stands 2 units above the surface
};

struct ExtKnobInfo
{
    const char* id;           // the setting identifier
    float x, y;               // panel units
    float radius;             // panel units
    float angleMin, angleMax; // pointer angle in degrees, clockwise from straight up
    int steps;                // 0 for a continuous knob, else the number of positions
};

// The patch panel's LEDs in meter order: MG, EG, ESP peak, ESP trigger.
extern const LedInfo ledInfos[numPanelLeds];

// The extensions panel's knobs in the order the view numbers them.
extern const ExtKnobInfo extKnobInfos[numExtKnobs];

// Height of a plugged cable's end above the panel surface, in panel units: the top of a plug
// standing in its jack, where the cable leaves the boot.
constexpr float plugTopHeight = 68.0f;

// The one light over the panels and the keyboard. It stands to the upper left, so every shadow
// falls down and to the right, about 61 degrees below the horizontal. A point raised h panel
// units above the surface throws its shadow (shadowAtPlugTopX, shadowAtPlugTopY) * h /
// plugTopHeight view pixels away from where it is seen, so taller parts cast longer shadows and a
// cable, hanging at about a plug's top, throws its shadow 6 px right and 11 px down.
constexpr float shadowAtPlugTopX = 6.0f;
constexpr float shadowAtPlugTopY = 11.0f;

struct ShadowOffset
{
    float x, y; // view pixels
};

constexpr ShadowOffset shadowOffset (float heightUnits)
{
    return { shadowAtPlugTopX * (heightUnits / plugTopHeight), shadowAtPlugTopY * (heightUnits / plugTopHeight) };
}

// Height of an LED above the panel surface, in panel units.
constexpr float ledHeight = 2.0f;

// The extensions panel's input-signal LED beside the vocoder heading.
constexpr float extInputLedU = 384.0f;
constexpr float extInputLedV = 34.0f;

// A press turns a knob inside a circle whose centre stands knobHitLift radii above the pivot
// (where the cap is) and whose radius is the factor times the knob's radius, on the patch panel
// and on the extensions panel. The printed labels keep out of these circles.
constexpr float knobHitLift = 0.35f;
constexpr float panelKnobHitFactor = 1.08f;
constexpr float extKnobHitFactor = 1.1f;

// The ring the patch panel draws round a hovered jack and round every drop target, in view
// pixels: an outline jackRingStroke wide on the ellipse jackRingWidth wide and jackRingWidth *
// cosTheta high, centred on the jack. The jack's printed art (nut, bush, the outputs' ring, their
// shadow) stays inside jackArtRadius, just inside the ring; the printed lettering keeps clear of
// the art, and the ring may cross the edge of a name while that jack is hovered.
constexpr float jackRingWidth = 46.44f;
constexpr float jackRingStroke = 2.0f;
constexpr float jackArtRadius = 22.0f;

// The cable colours of cableColourNames (PatchRule.h), each with its body and dark edge as ARGB,
// read by the patch panel and the plug artwork. New cables take the first five in turn, the jack
// menu offers all six, and a cable of any other colour name is drawn in the last pair.
struct CablePaint
{
    const char* name;
    unsigned int body, dark;
};

extern const CablePaint cablePaints[numCableColours];

// The shade the keyboard view lays over a pressed key, a vertical gradient of black from the top
// of the key's outline to its bottom (alpha). The pressed keys' artwork is drawn to look right
// under it: the key tips forward, so it darkens towards the front.
struct PressedKeyShade
{
    float top, bottom;
};
constexpr PressedKeyShade pressedWhiteKeyShade { 0.06f, 0.24f };
constexpr PressedKeyShade pressedBlackKeyShade { 0.1f, 0.35f };

// The print the editor and the artwork share. The window opens at this fraction of the
// interface's natural size (the artwork's images are twice the natural size), and the lettering is
// sized to read there: no cap height under the smallest, jack names and knob captions no lower
// than the names' (screen pixels).
constexpr double openingSizeFactor = 0.78; // of the natural size, truncated to whole pixels
// The opening width over the natural width (1692 wide; 1319 at the opening size).
constexpr float openingScale = (float) (int) (1692 * openingSizeFactor) / 1692.0f;
constexpr float smallestPrintCapPx = 6.0f;
constexpr float namePrintCapPx = 7.0f;
// The panels' ink (0xAARRGGBB): the print, and the dimmer print of scales and secondary text. The
// bars' lettering is no dimmer than the latter.
constexpr unsigned int printInk = 0xffe9e5d9;
constexpr unsigned int printInkDim = 0xffd0ccc0;
// The height of the editor's smallest lettering (in the bars, the value boxes), in natural pixels:
// Inter's capitals are 0.6 of it, which makes the smallest print in the opening window.
constexpr float smallestTextHeight = 13.0f;
