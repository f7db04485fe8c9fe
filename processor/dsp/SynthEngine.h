#pragma once
// The sound engine: twelve voices with note allocation, oversampling, vocoder, ping-pong delay,
// plate reverb and the soft clip. The processor writes the input fields (knobs, routing, settings,
// effects, pitchBend) directly and renders segments of at most 64 host samples.
//
// The road of a block: the processor's processBlock passes its MIDI to noteOn and noteOff and
// calls render, which cuts the block into segments; renderSegment renders the voices, collects
// voice 0's gate events, mixes down to the host rate, applies the effects and clips. renderVoices
// upsamples the input, picks the voices that sound and hands them to Voice::renderLanes
// (VoiceRender.cpp; a voice sounding alone goes to Voice::render, a render of one), which sets up
// each voice's render (Voice::setupRender), picks the lane width and calls the entry point of
// that instruction set; the entry point runs renderVoicesIn of
// VoiceKernel.h for each group of voices, whose opening comment goes on from there to each stage.
//
// Note allocation: Mono plays slot 0 with a held-note stack and a note priority (legato, with an
// optional retrigger); the poly settings split the voices in use into slots of `unison` voices,
// found by a round robin that prefers idle slots, then released ones, then steals.
//
// A gate that is closed and opened again before a voice renders (a note-off and a note-on at the
// same sample) is played as a retrigger, so the envelopes restart and the gate events show the
// new note. Lowering the poly voice count with keys held releases the slots at or beyond the new
// count and leaves the others sounding; raising it releases nothing. A change between Mono and a
// poly count, or of the unison, regroups the voices and releases them all. So no note is left
// sounding that its note-off can no longer reach. Voices beyond the count in use render on until
// their release has faded out, at the level they had (they stop at once while a patched keyboard
// trigger would hold them), and never sound again before a new note takes their slot. A voice
// whose note has ended counts as idle for the allocator and the glide while its output still
// fades out. prepare silences every voice.

#include <cstdint>
#include <vector>

#include "EngineSettings.h"
#include "Oversampler.h"
#include "PingPongDelay.h"
#include "PlateReverb.h"
#include "SynthTables.h"
#include "Vocoder.h"
#include "Voice.h"

class SynthEngine
{
public:
    static constexpr int numVoices = 12;
    static constexpr int maxSegment = 64; // host samples per render
    static constexpr int maxHeldNotes = 128;

    SynthEngine();

    static constexpr int maxOversampleFactor = 8;

    // The oversampling factor for the raw value of the setting "quality": 8 when it truncates
    // to 1 ("8x"), else 4.
    static constexpr int oversampleFactorForQuality (float quality) noexcept { return (int) quality == 1 ? 8 : 4; }

    // Sets the host rate and the oversampling factor (4 or 8) and sizes and clears every buffer;
    // every note ends. The storage and the oversampling chains suit both factors.
    void prepare (double newSampleRate, int factor);

    // Switches a prepared engine to another oversampling factor (4 or 8) and resets it as prepare
    // would at the same rate; it allocates nothing, so a change of quality can take effect on the
    // audio thread.
    void setOversampleFactor (int factor) noexcept;

    // Renders numSamples host samples (1 to 64; longer calls are split) into outLeft and outRight,
    // which it overwrites. input is the mono host-rate input or null; its samples must be finite
    // and within maxInputMagnitude (cleanInput makes them so).
    void render (float* outLeft, float* outRight, const float* input, int numSamples) noexcept;

    // Far above any real signal, yet small enough that the envelopes a burst of it raises fall
    // back within the vocoder's release time rather than over many seconds.
    static constexpr float maxInputMagnitude = 64.0f;

    // Makes input samples fit for render: those that are no finite number become 0, the rest are
    // limited to plus or minus maxInputMagnitude.
    static void cleanInput (float* samples, int n) noexcept;

    void noteOn (int note) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    int polyphonySlots() const noexcept;
    int unisonCount() const noexcept;

    // Unison detune and stereo pan of the voices in use.
    void updateVoiceSpread() noexcept;

    float knobs[numKnobs] {};
    int8_t routing[numJacks];
    EngineSettings settings;
    EffectSettings effects;

    Voice voices[numVoices];

    GateEvent gateEvents[maxGateEvents];
    int gateEventCount = 0;

    float sampleRate = 48000.0f;
    int oversampleFactor = 4;

    std::vector<float> mixLeft, mixRight, inputOversampled;
    std::vector<float> vocoderCarrier, vocoderModulator, vocoderOutput;

    Oversampler downsamplerLeft, downsamplerRight;
    Oversampler inputUpsampler;
    Vocoder vocoder;
    PingPongDelay delay;
    PlateReverb reverb;

    int heldNotes[maxHeldNotes] {};
    int heldNoteCount = 0;
    int slotNotes[numVoices];
    int nextSlot = 0;

    float pitchBend = 0.0f; // (value - 8192) / 8192

    // How many voices render side by side (Voice::renderLanes): 0 the fastest the processor has
    // for the voices sounding, 1 one by one (Voice::render), 4, 8 or 16 that many; the output is the same bit for
    // bit at every width. The program keeps 0; tests and benchmarks set the others to compare them.
    int laneWidth = 0;

    // The slot layout (slots, unison) that the voices were last allocated with.
    int layoutSlots = 1;
    int layoutUnison = 1;

private:
    // One segment of at most maxSegment host samples: the voices, their gate events, the mix
    // down to the host rate, the effects and the clip, in that order.
    void renderSegment (float* outLeft, float* outRight, const float* input, int n) noexcept;

    // Renders the voices that sound into mixLeft and mixRight at the voice rate and returns the
    // voice count in use (slots times unison).
    int renderVoices (const float* input, int n) noexcept;

    // Appends the first voice's gate events of the segment, their offsets at the host rate.
    void collectGateEvents() noexcept;

    // Decimates the voice mix into the outputs at the gain for the voice count in use; a sample
    // that is no finite number becomes 0.
    void mixDown (float* outLeft, float* outRight, int n, int voicesInUse) noexcept;

    // The vocoder, the delay and the reverb, each when it is on.
    void applyEffects (float* outLeft, float* outRight, const float* input, int n) noexcept;
    void applyVocoder (float* outLeft, float* outRight, const float* input, int n) noexcept;

    // The soft clip of both outputs.
    void clipOutput (float* outLeft, float* outRight, int n) noexcept;

    void releaseOnLayoutChange() noexcept;

    // Note-on in Mono: the voices of slot 0 take the held note the priority chooses, gliding
    // legato from the note they play or retriggered as the settings say.
    void playMonoNote() noexcept;

    // Note-on in a poly layout: the note's slot takes it, its voices restarted where they were on.
    void playPolyNote (int note) noexcept;

    // The slot that plays the note: the one already playing it, else the round robin's next idle
    // slot, else its next released one, else the next one (stolen).
    int slotForNote (int note) noexcept;

    int monoNote() const noexcept;
    void removeHeld (int note) noexcept;
};

// The output soft clip: magnitudes up to 0.9 pass, larger ones bend towards 1 (and stay below it).
// A non-finite sample gives 0.
float softClip (float x) noexcept;
