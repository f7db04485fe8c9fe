#pragma once
// The audio processor of both programs: parameters, keyboard state, sound engine, patch cables
// and routing table, preset library and the meters the editor shows.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <vector>

#include "Parameters.h"
#include "PresetLibrary.h"
#include "SynthEngine.h"

// True in the effect build (input bus "Audio In", on by default); defined once per program.
bool morvaneIsEffectBuild() noexcept;

// The note of the "Patch" MIDI output for an oscillator frequency in hertz: the nearest MIDI note,
// 0 to 127; a frequency too high or not finite gives 127.
int patchNoteForFrequency (float frequency) noexcept;

class MorvaneProcessor : public juce::AudioProcessor
{
public:
    MorvaneProcessor();
    ~MorvaneProcessor() override;

    const juce::String getName() const override { return "Morvane"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static BusesProperties makeBusesProperties();

    // Replaces the patch with the list, within the bounds of the patch rule, rebuilds and
    // publishes the routing table, then tells the editor.
    void setCables (std::vector<Cable> newCables);

    // The current raw value of a setting parameter by identifier; 0 for an unknown identifier. A
    // search of the setting table: the audio thread reads settingParams by row instead.
    float getSetting (const char* id) const noexcept;

    // Fills the engine's settings records from the setting parameters (start of every block).
    void applySettings (EngineSettings& engineSettings, EffectSettings& effectSettings) const noexcept;

    // The preset library (message thread only).
    void loadFactoryPresets();
    // Makes the user part of the library the folder's presets as they now stand, reading again
    // only the files that changed since the last rescan.
    void rescanUserPresets();
    // Makes a library entry the current sound; an index outside the library does nothing.
    void loadPreset (int index);
    // Sets the knobs, the settings (all but the global ones, SettingInfo::isGlobal), the name and
    // the cables from a preset.
    void applyPreset (const Preset& preset);
    // The current sound as a preset: raw knob values, the cables and the settings that differ
    // from their defaults (the global settings never).
    Preset capturePreset (const juce::String& name, const juce::String& category) const;
    // Writes the current sound as a user preset file, rescans the user folder and selects the
    // written file's entry; false when the name is refused (userPresetNameProblem) or the file
    // could not be written, in which case an existing file of that name and the current index
    // are left as they were, and also false, the index again unchanged, when the rescanned
    // library does not list the written file under the name; whyNot (when given) receives the
    // reason. The folder is rescanned and the current name becomes the given one (cut to
    // maxPresetTextLength) either way.
    bool saveUserPreset (const juce::String& name, juce::String* whyNot = nullptr);

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    std::function<void()> onCablesChanged;
    juce::String currentPresetName { "Init" };
    std::function<void()> onPresetChanged;

    std::atomic<bool> mgLed { false };
    std::atomic<bool> espPeakLed { false };
    std::atomic<bool> espTrigLed { false };
    std::atomic<float> egLed { 0.0f };
    std::atomic<bool> midiInActivity { false };
    std::atomic<bool> midiOutActivity { false };
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> wheel { 0.0f };
    std::atomic<bool> momentarySwitch { false };

    SynthEngine engine;

    std::atomic<float>* knobParams[numKnobs] {};
    float knobValues[numKnobs] {};
    std::atomic<int8_t> routing[numJacks];
    std::vector<Cable> cables;
    std::atomic<float>* settingParams[numSettings] {};
    std::atomic<float>* const qualityParam; // raw value of "quality" (0 "4x", 1 "8x")
    std::atomic<float>* const midiOutParam; // raw value of "midi_out" (0 "Off" to 3 "Thru + Patch")
    int lastMidiOutNote = -1;
    bool releasePatchNoteAfterPrepare = false;
    std::vector<PresetEntry> presets;
    UserFolderScan userFolderScan; // what the last rescan read, for the next one
    int currentPresetIndex = 0;
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    std::vector<float> monoInput;
    std::vector<float> outputLeft;
    std::vector<float> outputRight;
    juce::MidiBuffer keyboardEvents; // the on-screen keyboard's notes of one block
    juce::MidiBuffer incomingEvents; // channel messages of the block, for the keyboard state

private:
    juce::MidiBuffer patchEvents;  // the block's Patch notes, in the order of their positions
    juce::MidiBuffer outputEvents; // the block's MIDI output
    juce::MidiBuffer spareEvents;  // storage for a host buffer too small for the output
    // JUCE does not tell a buffer's capacity, so the bytes known to fit: the channel messages
    // shown on the keyboard at a time, the Thru copy, the block's Patch notes (what the Thru copy
    // leaves of outputEvents), outputEvents, spareEvents, and the storage last handed to the host
    // (while the host's buffer still starts there).
    int incomingRoom = 0;
    int thruRoom = 0;
    int patchRoom = 0;
    int outputRoom = 0;
    int spareRoom = 0;
    const juce::uint8* handedStorage = nullptr; // compared, never read
    int handedRoom = 0;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The steps of processBlock, in the order it takes them.

    // Switches the engine to the oversampling factor "quality" asks for, when it differs.
    void applyQuality() noexcept;

    // The settings records, the wheel, the momentary switch and the routing for the block, read
    // once at its start.
    void applyBlockSettings() noexcept;

    // The host's tempo (120 when it gives none or one no music has), play state and position.
    struct Transport
    {
        double blockBeat = 0.0; // the beat at the block's first sample
        double beatsPerSample = 0.0;
    };
    Transport readTransport();

    // The block's MIDI in buffer order: the host's events, each of the on-screen keyboard's notes
    // after the host's events at its position.
    struct BlockMidi
    {
        juce::MidiBufferIterator host, hostEnd, keys, keysEnd;

        bool atEnd() const noexcept { return host == hostEnd && keys == keysEnd; }
        bool hostFirst() const noexcept
        {
            return keys == keysEnd || (host != hostEnd && (*host).samplePosition <= (*keys).samplePosition);
        }
        juce::MidiMessageMetadata operator*() const noexcept { return hostFirst() ? *host : *keys; }
        BlockMidi& operator++() noexcept
        {
            if (hostFirst())
                ++host;
            else
                ++keys;
            return *this;
        }
    };
    BlockMidi blockMidi (const juce::MidiBuffer& midi) const noexcept;

    // The enabled input's samples from windowStart to windowEnd averaged over its channels into the
    // start of monoInput and cleaned for the engine, with the input meter updated; null when there
    // is no enabled input.
    const float* mixInputToMono (juce::AudioBuffer<float>& buffer, int windowStart, int windowEnd) noexcept;

    // Starts the block's Patch notes with the release of one left sounding across a new
    // preparation, and gives them the room that the Thru copy of the block's MIDI leaves.
    void beginMidiOutput (int mode, const juce::MidiBuffer& midi);

    // Renders the block in segments of at most SynthEngine::maxSegment samples, each starting at a
    // MIDI event, with the events before it handled (`event` moves past them), the knobs smoothed
    // and, in the Patch modes, the first voice's gate events written as notes; the output bus
    // receives the samples.
    void renderSegments (juce::AudioBuffer<float>& buffer, BlockMidi& event, int mode, Transport transport);

    // Moves every knob value a segment's way towards its parameter and hands them to the engine.
    void smoothKnobs() noexcept;

    // The Patch notes for the gate events of the segment starting at `start`, placed inside the
    // block of numSamples samples.
    void addPatchNotes (int start, int numSamples);

    // A note-off for the Patch note still sounding, if any.
    void releasePatchNote (int position);

    // Ends the Patch note in the modes without Patch output, puts the Thru copy (in the modes that
    // pass the input on) and the Patch notes together and hands them to the host.
    void endMidiOutput (int mode, juce::MidiBuffer& midi, int numSamples);

    // Copies the rendered samples, which the scratch buffers hold from windowStart on, into the
    // output bus from windowStart to windowEnd (mixed down for one channel) and clears the buffer's
    // other channels there.
    void writeOutput (juce::AudioBuffer<float>& buffer, int windowStart, int windowEnd);

    // The first voice's LEDs and the load figure of the block.
    void publishMeters (double startMilliseconds, int numSamples) noexcept;

    // Fills keyboardEvents with the on-screen keyboard's pending notes and shows the incoming
    // notes on the keyboard state; the host's buffer is left as it is.
    void mergeKeyboardEvents (const juce::MidiBuffer& midi, int numSamples);

    // Replaces the host's MIDI with outputEvents without freeing or allocating storage.
    void deliverOutputEvents (juce::MidiBuffer& midi);

    // Hands an event of the block to handleMidiMessage when it is a complete channel message.
    void handleMidiEvent (const juce::MidiMessageMetadata& event);

    // Turns one MIDI message into engine actions and control values.
    void handleMidiMessage (const juce::MidiMessage& message);

    // Runs a callback member on the message thread: at once when already there, otherwise posted
    // with a weak reference to this processor, so a processor deleted meanwhile is not called.
    void notifyUi (std::function<void()>& callback);

    JUCE_DECLARE_WEAK_REFERENCEABLE (MorvaneProcessor)
    JUCE_DECLARE_NON_COPYABLE (MorvaneProcessor)
};
