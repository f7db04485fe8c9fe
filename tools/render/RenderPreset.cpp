// render_preset: renders a factory preset (by number or name) or a preset file to a WAV file, with
// a held note, or none for self-playing patches, and prints what it measured.
//
//   render_preset <number | name | file.json> <out.wav> [--note N] [--no-note] [--seconds S]
//                 [--release S] [--rate HZ] [--input none|voice|guitar]
#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

#include "PresetRender.h"

namespace
{
int fail (const juce::String& message)
{
    std::cerr << message << "\n";
    return 2;
}

bool findPreset (MorvaneProcessor& processor, const juce::String& what, Preset& preset)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (what);
    if (what.endsWithIgnoreCase (".json") && file.existsAsFile())
    {
        preset = presetFromVar (readPresetFile (file));
        return true;
    }

    const int number = what.getIntValue();
    if (what.containsOnly ("0123456789") && number >= 1 && number <= (int) processor.presets.size())
    {
        preset = presetFromVar (processor.presets[(size_t) number - 1].json);
        return true;
    }

    for (const auto& entry : processor.presets)
    {
        if (entry.name.equalsIgnoreCase (what))
        {
            preset = presetFromVar (entry.json);
            return true;
        }
    }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 3)
        return fail ("usage: render_preset <number | name | file.json> <out.wav> [--note N] [--no-note] "
                     "[--seconds S] [--release S] [--rate HZ] [--input none|voice|guitar]");

    MorvaneProcessor processor;
    Preset preset;
    if (! findPreset (processor, argv[1], preset))
        return fail ("no such preset: " + juce::String (argv[1]));

    presetrender::RenderOptions options;
    const bool selfPlaying = preset.category == "Self-Playing";
    options.note = selfPlaying ? -1 : 60;
    options.seconds = selfPlaying ? 8.0 : 3.0;
    options.releaseAt = 2.0;
    options.input = presetrender::listensToInput (preset) ? (preset.settings.contains ("voc_on") ? presetrender::InputSignal::voice
                                                                                                   : presetrender::InputSignal::guitar)
                                                          : presetrender::InputSignal::none;
    bool releaseGiven = false;

    for (int i = 3; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const juce::String value = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();
        if (arg == "--note") { options.note = value.getIntValue(); ++i; }
        else if (arg == "--no-note") { options.note = -1; }
        else if (arg == "--seconds") { options.seconds = value.getDoubleValue(); ++i; }
        else if (arg == "--release") { options.releaseAt = value.getDoubleValue(); releaseGiven = true; ++i; }
        else if (arg == "--rate") { options.sampleRate = value.getDoubleValue(); ++i; }
        else if (arg == "--input")
        {
            options.input = value == "voice" ? presetrender::InputSignal::voice
                          : value == "guitar" ? presetrender::InputSignal::guitar
                                              : presetrender::InputSignal::none;
            ++i;
        }
        else
            return fail ("unknown option " + arg);
    }

    if (! releaseGiven)
        options.releaseAt = juce::jmin (options.releaseAt, options.seconds * 0.7);
    if (options.seconds <= 0.0 || options.sampleRate < 8000.0)
        return fail ("bad length or rate");

    const auto rendering = presetrender::render (processor, preset, options);
    const auto m = presetrender::measure (rendering, true);

    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + outFile.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a WAV file");
    stream.release(); // the writer owns it now

    const float* channels[] = { rendering.left.data(), rendering.right.data() };
    writer->writeFromFloatArrays (channels, 2, (int) rendering.left.size());
    writer.reset();

    std::cout << preset.name << " (" << preset.category << "): peak " << m.peak << ", rms "
              << juce::String (m.rmsDb, 1) << " dBFS, loudest 50 ms " << juce::String (m.loudestWindowDb, 1)
              << " dBFS, centroid " << juce::String (m.centroidHz, 0) << " Hz" << (m.finite ? "" : ", NOT FINITE")
              << "\n";
    return m.finite ? 0 : 1;
}
