#pragma once
// Renders a preset through a whole processor, offline: a held note (or none for self-playing
// patches), and for patches that listen to the audio input a synthetic test signal on it. Shared
// by the render tool and the preset tests.

#include <cmath>
#include <vector>

#include "MorvaneProcessor.h"

namespace presetrender
{
enum class InputSignal
{
    none,
    voice, // a buzzing voice with changing vowels, syllables and hiss
    guitar // plucked strings, a new note every half second
};

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    double seconds = 2.0;
    int note = 60;          // -1 for no note
    double releaseAt = 1.5; // seconds after the start when the note is released
    InputSignal input = InputSignal::none;
};

struct Rendering
{
    double sampleRate = 48000.0;
    std::vector<float> left, right;
};

// True for a preset whose sound comes from the audio input: the vocoder or the external signal
// processor's outputs.
inline bool listensToInput (const Preset& preset)
{
    if (const auto* vocoder = preset.settings.getVarPointer ("voc_on"))
        if ((double) *vocoder > 0.5)
            return true;

    for (const auto& cable : preset.cables)
        if (juce::String (jackInfos[cable.src].id).startsWith ("esp_"))
            return true;

    return false;
}

// A voice or a guitar, made up here so that renders need no recording.
class TestSignal
{
public:
    TestSignal (InputSignal kindToMake, double rate) : kind (kindToMake), sampleRate (rate) {}

    float next()
    {
        const double t = (double) n++ / sampleRate;
        switch (kind)
        {
            case InputSignal::voice: return voiceSample (t);
            case InputSignal::guitar: return guitarSample (t);
            case InputSignal::none: break;
        }
        return 0.0f;
    }

private:
    // Glottal pulses through two vowel formants; the vowels change every quarter second, the
    // loudness follows syllables, every third syllable ends in a hiss.
    float voiceSample (double t)
    {
        static const double formants[4][2] = {
            { 730.0, 1090.0 }, { 270.0, 2290.0 }, { 570.0, 840.0 }, { 530.0, 1840.0 }
        };
        const int syllable = (int) (t * 4.0);
        const double pitch = 120.0 + 15.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
        phase += pitch / sampleRate;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0)
            phase -= 1.0;

        double out = 0.0;
        for (int f = 0; f < 2; ++f)
            out += resonate (f, pulse, formants[syllable % 4][f], 80.0);

        const double within = t * 4.0 - syllable;
        double envelope = std::sin (juce::MathConstants<double>::pi * juce::jmin (1.0, within * 1.25));
        double hiss = 0.0;
        if (syllable % 3 == 2 && within > 0.8)
            hiss = 0.15 * (random.nextDouble() * 2.0 - 1.0);
        return (float) (0.5 * envelope * out + hiss);
    }

    // Plucked strings: decaying harmonics of E2, A2, D3, G3 in turn.
    float guitarSample (double t)
    {
        static const double notes[4] = { 82.41, 110.0, 146.83, 196.0 };
        const int pluck = (int) (t * 2.0);
        const double since = t - pluck * 0.5;
        const double f0 = notes[pluck % 4];
        double out = 0.0;
        for (int h = 1; h <= 6; ++h)
            out += std::sin (2.0 * juce::MathConstants<double>::pi * f0 * h * since) * std::exp (-since * (3.0 + h))
                   / h;
        return (float) (0.45 * out);
    }

    // A two-pole resonator per formant, driven by the pulse train.
    double resonate (int index, double in, double frequency, double bandwidth)
    {
        const double r = std::exp (-juce::MathConstants<double>::pi * bandwidth / sampleRate);
        const double c = 2.0 * r * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        auto& s = state[index];
        const double y = in * (1.0 - r) + c * s[0] - r * r * s[1];
        s[1] = s[0];
        s[0] = y;
        return y * 4.0;
    }

    InputSignal kind;
    double sampleRate;
    juce::int64 n = 0;
    double phase = 0.0;
    double state[2][2] {};
    juce::Random random { 12345 };
};

// Applies the preset to the processor and renders it. The processor is prepared here.
inline Rendering render (MorvaneProcessor& processor, const Preset& preset, const RenderOptions& options)
{
    if (options.input != InputSignal::none)
        processor.enableAllBuses();

    processor.applyPreset (preset);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    const int total = (int) std::lround (options.seconds * options.sampleRate);
    const int releaseSample = options.note >= 0 ? (int) std::lround (options.releaseAt * options.sampleRate) : -1;
    const int channels = juce::jmax (2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    Rendering result;
    result.sampleRate = options.sampleRate;
    result.left.reserve ((size_t) total);
    result.right.reserve ((size_t) total);

    TestSignal input (options.input, options.sampleRate);
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = juce::jmin (options.blockSize, total - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        midi.clear();

        for (int i = 0; i < n; ++i)
        {
            const float x = input.next();
            for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
                buffer.setSample (c, i, x);
        }

        if (options.note >= 0 && start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, options.note, (juce::uint8) 100), 0);
        if (releaseSample >= start && releaseSample < start + n)
            midi.addEvent (juce::MidiMessage::noteOff (1, options.note), releaseSample - start);

        processor.processBlock (buffer, midi);

        const float* l = buffer.getReadPointer (0);
        const float* r = buffer.getReadPointer (processor.getTotalNumOutputChannels() > 1 ? 1 : 0);
        result.left.insert (result.left.end(), l, l + n);
        result.right.insert (result.right.end(), r, r + n);
    }

    return result;
}

struct Measures
{
    bool finite = true;
    float peak = 0.0f;
    double rmsDb = -200.0;           // whole rendering, both channels
    double loudestWindowDb = -200.0; // the loudest 50 ms window
    double centroidHz = 0.0;         // spectral centroid of the loudest window's neighbourhood
};

inline double toDb (double rms) { return rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0; }

// The energy (the sum of the squares of both channels) of every whole window of `window` samples
// that starts a multiple of `hop` samples in, and the start of the loudest (the first of equals);
// `loudestEnergy` stays -1 when the rendering is shorter than one window.
struct WindowLevels
{
    std::vector<double> energies;
    size_t loudestStart = 0;
    double loudestEnergy = -1.0;
};

inline WindowLevels windowLevels (const Rendering& rendering, size_t window, size_t hop)
{
    WindowLevels levels;
    for (size_t start = 0; start + window <= rendering.left.size(); start += hop)
    {
        double s = 0.0;
        for (size_t i = start; i < start + window; ++i)
            s += (double) rendering.left[i] * rendering.left[i] + (double) rendering.right[i] * rendering.right[i];
        levels.energies.push_back (s);
        if (s > levels.loudestEnergy)
        {
            levels.loudestEnergy = s;
            levels.loudestStart = start;
        }
    }
    return levels;
}

inline Measures measure (const Rendering& rendering, bool withSpectrum = false)
{
    Measures m;
    const size_t count = rendering.left.size();
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        for (float x : { rendering.left[i], rendering.right[i] })
        {
            if (! std::isfinite (x))
            {
                m.finite = false;
                continue;
            }
            m.peak = juce::jmax (m.peak, std::abs (x));
            sum += (double) x * x;
        }
    }
    m.rmsDb = count > 0 ? toDb (std::sqrt (sum / (2.0 * (double) count))) : -200.0;

    const size_t window = (size_t) (0.05 * rendering.sampleRate);
    const WindowLevels levels = windowLevels (rendering, window, window / 2);
    const size_t loudestStart = levels.loudestStart;
    if (levels.loudestEnergy >= 0.0)
        m.loudestWindowDb = toDb (std::sqrt (levels.loudestEnergy / (2.0 * (double) window)));

    // Centroid by a plain DFT of 2048 samples from the loudest window on, in 16 Hz bins.
    const size_t length = juce::jmin ((size_t) 2048, count - juce::jmin (count, loudestStart));
    if (withSpectrum && length >= 256)
    {
        double weighted = 0.0, total = 0.0;
        const double binHz = 16.0;
        for (double f = binHz; f < rendering.sampleRate * 0.5; f += binHz)
        {
            double re = 0.0, im = 0.0;
            const double w = 2.0 * juce::MathConstants<double>::pi * f / rendering.sampleRate;
            for (size_t i = 0; i < length; ++i)
            {
                const double hann =
                    0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) length);
                const double x = 0.5 * ((double) rendering.left[loudestStart + i] + rendering.right[loudestStart + i])
                                 * hann;
                re += x * std::cos (w * (double) i);
                im -= x * std::sin (w * (double) i);
            }
            const double magnitude = std::sqrt (re * re + im * im);
            weighted += magnitude * f;
            total += magnitude;
        }
        m.centroidHz = total > 0.0 ? weighted / total : 0.0;
    }

    return m;
}
} // namespace presetrender
