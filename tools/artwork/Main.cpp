// morvane_artwork: draws the fifteen images and writes "ui.json" into the given folder
// (the repository's resources/ folder when run by regenerate.sh).
//
//   morvane_artwork <output folder> [image name ...]
//   morvane_artwork <folder> --preview
//
// With names (such as "background" or "knob_small") only those files are written. With --preview
// it writes review pictures instead: the images put together as the editor shows them.

#include "Art.h"
#include "PanelLayout.h"
#include "SynthTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc < 2)
    {
        std::cerr << "usage: morvane_artwork <output folder> [name ...]\n";
        return 2;
    }
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! out.createDirectory())
    {
        std::cerr << "cannot create " << out.getFullPathName() << "\n";
        return 1;
    }
    if (! art::loadFonts())
    {
        std::cerr << "the Inter fonts are missing (Debian package fonts-inter)\n";
        return 1;
    }

    if (argc >= 3 && juce::String (argv[2]) == "--preview")
        return art::writePreviews (out) ? 0 : 1;

    juce::StringArray wanted;
    for (int i = 2; i < argc; ++i)
        wanted.add (argv[i]);
    auto want = [&] (const juce::String& name) { return wanted.isEmpty() || wanted.contains (name); };

    bool ok = true;
    auto write = [&] (const juce::String& name, const juce::Image& image)
    {
        const bool written = art::writePng (image, out.getChildFile (name + ".png"));
        std::cout << (written ? "wrote " : "FAILED ") << name << ".png\n";
        ok = ok && written;
    };

    if (want ("ui"))
    {
        const bool written = out.getChildFile ("ui.json").replaceWithText (art::makeUiJson(), false, false, "\n");
        std::cout << (written ? "wrote " : "FAILED ") << "ui.json\n";
        ok = ok && written;
    }
    if (want ("knob_small"))
        write ("knob_small", art::renderKnobStrip (art::smallKnob, art::unitsToImage (knobInfos[Knob::vco1Pw].radius)));
    if (want ("knob_big"))
        write ("knob_big", art::renderKnobStrip (art::bigKnob, art::unitsToImage (knobInfos[Knob::vco1Wave].radius)));
    for (const auto& p : cablePaints)
        if (want (juce::String ("plug_") + p.name))
            write (juce::String ("plug_") + p.name,
                   art::renderPlug (juce::Colour (p.body), juce::Colour (p.dark), juce::String (p.name) == "white"));
    if (want ("led_on"))
        write ("led_on", art::renderLedOn());
    if (want ("wheel"))
        write ("wheel", art::renderWheelStrip());
    if (want ("switch_down"))
        write ("switch_down", art::renderSwitchDown());
    if (want ("keys_up"))
        write ("keys_up", art::renderKeys (false));
    if (want ("keys_down"))
        write ("keys_down", art::renderKeys (true));
    if (want ("background"))
        write ("background", art::renderPanel());
    if (want ("background_ext"))
        write ("background_ext", art::renderExtPanel());

    return ok ? 0 : 1;
}
