// render_preset: renders a factory preset (by number or name) or a preset file to a WAV file, with
// a held note, or none for self-playing patches, and prints what it measured.
//
//   render_preset <number | name | file.json> <out.wav> [--note N] [--no-note] [--seconds S]
//                 [--release S] [--rate HZ] [--input none|voice|guitar] [--picture out.png]
//
// It prints the peak, the loudness, the spectral centroid, the loudness of every tenth of a
// second and the pitch of the loudest part; --picture draws the level and a spectrogram (log
// frequency, 30 Hz to 20 kHz) into a PNG file.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <complex>
#include <iostream>

#include "PresetRender.h"

namespace
{
// The message goes to stderr and 2 comes back, which main returns as its exit status. This keeps
// usage and I/O errors apart from status 1, which means the output was not finite.
int fail (const juce::String& message)
{
    std::cerr << message << "\n";
    return 2;
}

// In-place radix-2 FFT; the size is a power of two.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j is i with its bits reversed, kept up to date by adding one from
    // the top bit down. With n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6. The swap is done
    // only when i < j, so each pair is swapped once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Butterfly stages of size 2, 4, … n, using the twiddle e^(−2πi/length). The result is the
    // unnormalised forward transform. Sizes 0 and 1 pass through unchanged.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) length);
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> wn (1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// Averages the two channels sample by sample; render makes both channels the same length.
std::vector<float> monoOf (const presetrender::Rendering& r)
{
    std::vector<float> mono (r.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (r.left[i] + r.right[i]);
    return mono;
}

// The pitch of 4096 samples from start on, by the first strong peak of the normalised
// autocorrelation; 0 when there is none.
double pitchAt (const std::vector<float>& x, size_t start, double rate)
{
    // Returns 0 when fewer than 8192 samples are left from start.
    const size_t n = 4096;
    if (start + 2 * n > x.size())
        return 0.0;
    // At 48 kHz the lags run from 24 to 1600 samples, which is 2000 Hz down to 30 Hz.
    const int minLag = (int) (rate / 2000.0), maxLag = (int) (rate / 30.0);
    std::vector<double> r ((size_t) maxLag + 1);
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i)
        energy += (double) x[start + i] * x[start + i];
    // A silent stretch has no pitch, and returning here avoids dividing by almost nothing.
    if (energy <= 1.0e-9)
        return 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0, other = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            sum += (double) x[start + i] * x[start + i + (size_t) lag];
            other += (double) x[start + i + (size_t) lag] * x[start + i + (size_t) lag];
        }
        // The sum is normalised by the energy of both segments, so a periodic signal scores close
        // to 1 at its period. The 1e-12 keeps a silent lagged segment from dividing by zero.
        r[(size_t) lag] = sum / std::sqrt (energy * other + 1.0e-12);
    }
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = juce::jmax (best, r[(size_t) lag]);
    // Takes the smallest lag that is a local maximum within 90% of the best, not the best lag
    // itself. A 100 Hz tone at 48 kHz therefore gives lag 480 and not lag 960, an octave too low.
    // If the best correlation is 0.5 or less, the result is 0.
    for (int lag = minLag + 1; lag < maxLag; ++lag)
        if (r[(size_t) lag] > 0.9 * best && r[(size_t) lag] >= r[(size_t) lag - 1]
            && r[(size_t) lag] >= r[(size_t) lag + 1])
            return best > 0.5 ? rate / (double) lag : 0.0;
    return 0.0;
}

// Prints the RMS of each 0.1 s window (no overlap, with both channels in the mean), then measures
// the pitch where the loudest of those windows starts.
void report (const presetrender::Rendering& rendering)
{
    const auto mono = monoOf (rendering);
    const size_t step = (size_t) (rendering.sampleRate * 0.1);
    const auto levels = presetrender::windowLevels (rendering, step, step);
    std::cout << "level per 0.1 s (dBFS):";
    for (double sum : levels.energies)
        std::cout << " " << juce::roundToInt (presetrender::toDb (std::sqrt (sum / (2.0 * (double) step))));
    std::cout << "\npitch of the loudest part: "
              << juce::String (pitchAt (mono, levels.loudestStart, rendering.sampleRate), 1) << " Hz\n";
}

void drawPicture (const presetrender::Rendering& rendering, const juce::File& file)
{
    const auto mono = monoOf (rendering);
    const int fftSize = 2048;
    // The hop aims at about 1200 columns, clamped to 32–512 samples. A 3 s render at 48 kHz has
    // 144000 samples, giving a hop of 120 and 1182 frames.
    const int hop = juce::jlimit (32, 512, (int) mono.size() / 1200);
    const int frames = juce::jmax (1, ((int) mono.size() - fftSize) / hop);
    const int width = juce::jmin (frames, 1600), height = 480, levelHeight = 80;
    // The level strip sits above the spectrogram, and the image starts cleared to black.
    juce::Image image (juce::Image::RGB, width, height + levelHeight, true);

    std::vector<std::complex<double>> buffer ((size_t) fftSize);
    const double rate = rendering.sampleRate;
    const double lowHz = 30.0, highHz = 20000.0;

    for (int x = 0; x < width; ++x)
    {
        // When there are more than 1600 frames, the columns skip frames evenly.
        const int frame = (int) ((juce::int64) x * frames / width);
        const size_t start = (size_t) frame * (size_t) hop;
        double sum = 0.0;
        for (int i = 0; i < fftSize; ++i)
        {
            // The Hann window shapes only the FFT input; the level bar uses the squares of the
            // unwindowed samples.
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftSize);
            const double v = (double) mono[start + (size_t) i];
            buffer[(size_t) i] = v * w;
            sum += v * v;
        }
        fft (buffer);

        for (int y = 0; y < height; ++y)
        {
            // Logarithmic frequency scale: the top row is 20 kHz, the bottom row is 30 Hz, and
            // each row is a fixed ratio above the one below it.
            const double f = lowHz * std::pow (highHz / lowHz, (double) (height - 1 - y) / (height - 1));
            // Uses the nearest bin, leaving out DC and Nyquist. At 48 kHz a bin is about 23 Hz
            // wide, so neighbouring low rows repeat the same bin.
            const int bin = juce::jlimit (1, fftSize / 2 - 1, (int) std::lround (f * fftSize / rate));
            // Dividing by N/4 (N/2 times the Hann gain of 0.5) puts a full-scale sine at about 0
            // dB. The 1e-9 keeps the logarithm finite.
            const double db = 20.0 * std::log10 (std::abs (buffer[(size_t) bin]) / (fftSize / 4.0) + 1.0e-9);
            // Maps −90 to 0 dB onto a hue from blue to red, with brightness rising along with it;
            // anything at or below −90 dB is black.
            const float t = (float) juce::jlimit (0.0, 1.0, (db + 90.0) / 90.0);
            image.setPixelAt (x, levelHeight + y, juce::Colour::fromHSV (0.7f - 0.7f * t, 0.9f, t, 1.0f));
        }

        const double levelDb = presetrender::toDb (std::sqrt (sum / fftSize));
        // The bar is empty at −60 dBFS and full at 0 dBFS; −30 dBFS fills 40 pixels.
        const int bar = juce::jlimit (0, levelHeight, (int) ((levelDb + 60.0) / 60.0 * levelHeight));
        for (int y = levelHeight - bar; y < levelHeight; ++y)
            image.setPixelAt (x, y, juce::Colours::lightgreen);
    }

    // Octave lines at 55 Hz times powers of two.
    for (double f = 55.0; f < highHz; f *= 2.0)
    {
        // Uses the same logarithmic mapping as the rows, drawing dotted lines at 55, 110, … 14080
        // Hz.
        const int y = levelHeight
                      + (int) std::lround ((height - 1) * (1.0 - std::log (f / lowHz) / std::log (highHz / lowHz)));
        for (int x = 0; x < width; x += 4)
            image.setPixelAt (x, y, juce::Colours::white);
    }

    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first. If
    // the stream cannot be opened, no picture is written and nothing is reported.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Tries, in order, an existing .json file under the working directory, then a 1-based number, then
// a name compared without case. For example, "3" picks presets[2]. The digits-only check stops
// "3abc" from being read as 3.
bool findPreset (MorvaneProcessor& processor, const juce::String& what, Preset& preset)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (what);
    // A .json argument that names no file falls through to the number and name lookups.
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
                     "[--seconds S] [--release S] [--rate HZ] [--input none|voice|guitar] [--picture out.png]");

    MorvaneProcessor processor;
    Preset preset;
    if (! findPreset (processor, argv[1], preset))
        return fail ("no such preset: " + juce::String (argv[1]));

    presetrender::RenderOptions options;
    // Self-playing patches get no note and 8 s; other presets hold note 60 for 3 s.
    const bool selfPlaying = preset.category == "Self-Playing";
    options.note = selfPlaying ? -1 : 60;
    options.seconds = selfPlaying ? 8.0 : 3.0;
    options.releaseAt = 2.0;
    // Any preset whose settings contain the "voc_on" key gets the voice, even when the vocoder is
    // off and only an esp_ cable makes it listen. Other listening presets get the guitar.
    options.input = presetrender::listensToInput (preset)
                        ? (preset.settings.contains ("voc_on") ? presetrender::InputSignal::voice
                                                               : presetrender::InputSignal::guitar)
                        : presetrender::InputSignal::none;
    bool releaseGiven = false;
    juce::File picture;

    for (int i = 3; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // The value is empty when the option comes last. For "--note", that makes the note 0, and
        // the ++i then ends the loop.
        const juce::String value = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();
        if (arg == "--note")
        {
            options.note = value.getIntValue();
            ++i;
        }
        else if (arg == "--no-note")
        {
            options.note = -1;
        }
        else if (arg == "--seconds")
        {
            options.seconds = value.getDoubleValue();
            ++i;
        }
        else if (arg == "--release")
        {
            options.releaseAt = value.getDoubleValue();
            releaseGiven = true;
            ++i;
        }
        else if (arg == "--rate")
        {
            options.sampleRate = value.getDoubleValue();
            ++i;
        }
        else if (arg == "--picture")
        {
            picture = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            ++i;
        }
        else if (arg == "--input")
        {
            // Any other input name gives no input signal.
            options.input = value == "voice"    ? presetrender::InputSignal::voice
                            : value == "guitar" ? presetrender::InputSignal::guitar
                                                : presetrender::InputSignal::none;
            ++i;
        }
        else
            return fail ("unknown option " + arg);
    }

    // The default release is kept inside 70% of the length so that the release can be heard: 3 s
    // gives 2.0 s, and --seconds 2 gives 1.4 s. A release set with --release is kept even when it
    // falls after the end.
    if (! releaseGiven)
        options.releaseAt = juce::jmin (options.releaseAt, options.seconds * 0.7);
    if (options.seconds <= 0.0 || options.sampleRate < 8000.0)
        return fail ("bad length or rate");

    const auto rendering = presetrender::render (processor, preset, options);
    const auto m = presetrender::measure (rendering, true);

    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    // The WAV file is deleted first because the stream would otherwise append to it.
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write " + outFile.getFullPathName());

    juce::WavAudioFormat wav;
    // Writes 2 channels at 24 bits. The writer takes ownership of the stream only when it is
    // created, so the stream is released only after the null check.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), options.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a WAV file");
    stream.release(); // the writer owns it now

    const float* channels[] = { rendering.left.data(), rendering.right.data() };
    writer->writeFromFloatArrays (channels, 2, (int) rendering.left.size());
    // Resetting the writer finishes the WAV header and closes the file before the reports are
    // printed.
    writer.reset();

    std::cout << preset.name << " (" << preset.category << "): peak " << m.peak << ", rms " << juce::String (m.rmsDb, 1)
              << " dBFS, loudest 50 ms " << juce::String (m.loudestWindowDb, 1) << " dBFS, centroid "
              << juce::String (m.centroidHz, 0) << " Hz" << (m.finite ? "" : ", NOT FINITE") << "\n";
    report (rendering);
    if (picture != juce::File())
        drawPicture (rendering, picture);
    // Exit status: 0 for finite output, 1 when any sample was not finite, 2 for the errors from
    // fail.
    return m.finite ? 0 : 1;
}
