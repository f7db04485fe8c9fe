#include "MorvaneProcessor.h"

#include "ControlCurves.h"
#include "MorvaneEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

juce::AudioProcessor::BusesProperties MorvaneProcessor::makeBusesProperties()
{
    const bool effect = morvaneIsEffectBuild();
    return BusesProperties()
        .withInput (effect ? "Audio In" : "Audio In (Vocoder / ESP)", juce::AudioChannelSet::stereo(), effect)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout MorvaneProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto defaults = defaultKnobValues();

    for (int i = 0; i < numKnobs; ++i)
    {
        const juce::ParameterID id { knobInfos[i].id, 1 };
        const auto labels = knobChoiceLabels (i);

        if (! labels.isEmpty())
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, knobDisplayName (i), labels,
                                                                      (int) defaults[(size_t) i]));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, knobDisplayName (i), juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                defaults[(size_t) i],
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [i] (float value, int) { return knobValueText (i, value); })));
        }
    }

    for (const auto& row : settingInfos())
    {
        const juce::ParameterID id { row.id, 1 };
        const SettingInfo* info = &row;

        if (row.numChoices >= 1)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, settingChoices (row),
                                                                      (int) row.defaultValue));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, row.name, juce::NormalisableRange<float> (row.min, row.max, 0.0f, 1.0f, false), row.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [info] (float value, int) { return settingValueText (*info, value); })));
        }
    }

    return layout;
}

MorvaneProcessor::MorvaneProcessor()
    : juce::AudioProcessor (makeBusesProperties()), parameters (*this, nullptr, "Morvane", createLayout()),
      qualityParam (parameters.getRawParameterValue ("quality")),
      midiOutParam (parameters.getRawParameterValue ("midi_out"))
{
    for (int i = 0; i < numKnobs; ++i)
        knobParams[i] = parameters.getRawParameterValue (knobInfos[i].id);

    for (int r = 0; r < numSettings; ++r)
        settingParams[r] = parameters.getRawParameterValue (settingInfos()[(size_t) r].id);

    for (auto& entry : routing)
        entry.store (-1);

    // The library, then its first entry as the starting sound (a stored state may replace it).
    loadFactoryPresets();
    rescanUserPresets();
    if (! presets.empty())
        loadPreset (0);
}

MorvaneProcessor::~MorvaneProcessor() { masterReference.clear(); }

namespace
{
// What a MIDI buffer stores before each message: its position and its size.
constexpr int midiEventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

// The storage of one note or controller message.
constexpr int bytesPerMidiEvent = midiEventHeaderBytes + 3;

// The most MIDI input that the programs' hardware inputs bring into one block. JUCE's MIDI
// collector keeps no more than the last second of input, and a MIDI cable carries 3,125 bytes a
// second, at most 3,125 one-byte messages of 7 bytes' storage each; the room holds that for eight
// cables. Software ports and SysEx have no such bound: what lies beyond the room is still played
// and shown on the keys, and only the Thru copy leaves out what no longer fits.
constexpr int midiCableBytesPerSecond = 3125;
constexpr int reservedInputCables = 8;
constexpr int reservedInputBytes = reservedInputCables * midiCableBytesPerSecond * (midiEventHeaderBytes + 1);

// The on-screen keyboard's notes of one block: far more than hands can play between two blocks.
constexpr int reservedKeyboardBytes = 2048 * bytesPerMidiEvent;

// Appends an event to a buffer whose events all lie at or before its position (where addEvent
// would put it, without searching the buffer for the place).
void appendEvent (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int position)
{
    const int at = midi.data.size();
    midi.data.insertMultiple (at, 0, midiEventHeaderBytes + numBytes);
    auto* d = midi.data.begin() + at;
    juce::writeUnaligned<juce::int32> (d, position);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + midiEventHeaderBytes, bytes, (size_t) numBytes);
}

int storageOf (const juce::MidiMessageMetadata& event) noexcept { return midiEventHeaderBytes + event.numBytes; }
} // namespace

void MorvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (SynthEngine::maxSegment, maximumExpectedSamplesPerBlock);

    engine.prepare (sampleRate, SynthEngine::oversampleFactorForQuality (qualityParam->load()));

    // A Patch note still sounding on the MIDI output is released by the next block.
    releasePatchNoteAfterPrepare = lastMidiOutNote >= 0;

    for (int i = 0; i < numKnobs; ++i)
        knobValues[i] = knobParams[i]->load();

    const size_t scratch = (size_t) (preparedBlockSize + SynthEngine::maxSegment);
    monoInput.resize (scratch, 0.0f);

    // The output holds the Thru copy of the input and the Patch notes. The first voice's gate
    // opens or closes at most once a voice-rate sample, and each change sends at most two notes
    // (the sounding note's end and the next one's start), so a block of the prepared size never
    // drops a Patch note, however fast the gate and however crowded the MIDI that cuts the block
    // into short segments; two more are the releases at the block's start and end. The programs
    // never hand over a longer block: JUCE's standalone window cuts a longer device block into
    // blocks of the size it prepared for.
    const int patchNotes = 2 * SynthEngine::maxOversampleFactor * preparedBlockSize + 2;
    incomingRoom = reservedInputBytes;
    thruRoom = reservedInputBytes + reservedKeyboardBytes;
    outputRoom = thruRoom + patchNotes * bytesPerMidiEvent;
    spareRoom = outputRoom;
    keyboardEvents.ensureSize ((size_t) reservedKeyboardBytes);
    incomingEvents.ensureSize ((size_t) incomingRoom);
    patchEvents.ensureSize ((size_t) outputRoom);
    outputEvents.ensureSize ((size_t) outputRoom);
    spareEvents.ensureSize ((size_t) spareRoom);
    outputLeft.resize (scratch, 0.0f);
    outputRight.resize (scratch, 0.0f);
}

// The MIDI note nearest to a frequency; a frequency too high or not finite gives the top note.
int patchNoteForFrequency (float frequency) noexcept
{
    if (! std::isfinite (frequency))
        return 127;
    const float scaled = std::max (frequency, 8.0f) * (1.0f / 440.0f);
    const double note = 12.0 * std::log2 ((double) scaled) + 69.0;
    if (! (note < 127.0))
        return 127;
    return juce::jlimit (0, 127, (int) std::lround (note));
}

namespace
{
void addNote (juce::MidiBuffer& midi, bool on, int note, int position)
{
    const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                            : juce::MidiMessage::noteOff (1, note, (juce::uint8) 0);
    appendEvent (midi, message.getRawData(), message.getRawDataSize(), position);
}
} // namespace

void MorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    const int n = buffer.getNumSamples();

    applyQuality();

    mergeKeyboardEvents (midi, n);
    if (! midi.isEmpty() || ! keyboardEvents.isEmpty())
        midiInActivity.store (true);

    applyBlockSettings();
    const auto transport = readTransport();
    const int mode = juce::jlimit (0, 3, (int) midiOutParam->load());
    beginMidiOutput (mode, midi);

    auto event = blockMidi (midi);
    renderSegments (buffer, event, mode, transport);

    for (; ! event.atEnd(); ++event)
        handleMidiEvent (*event);

    endMidiOutput (mode, midi, n);
    publishMeters (t0, n);
}

MorvaneProcessor::BlockMidi MorvaneProcessor::blockMidi (const juce::MidiBuffer& midi) const noexcept
{
    return { midi.cbegin(), midi.cend(), keyboardEvents.cbegin(), keyboardEvents.cend() };
}

void MorvaneProcessor::applyQuality() noexcept
{
    const int factor = SynthEngine::oversampleFactorForQuality (qualityParam->load());
    if (factor != engine.oversampleFactor)
        engine.setOversampleFactor (factor);
}

void MorvaneProcessor::applyBlockSettings() noexcept
{
    applySettings (engine.settings, engine.effects);
    engine.settings.wheel = wheel.load();
    engine.settings.momentarySwitch = momentarySwitch.load();
    for (int i = 0; i < numJacks; ++i)
        engine.routing[i] = routing[i].load();
}

MorvaneProcessor::Transport MorvaneProcessor::readTransport()
{
    double bpm = 120.0, ppq = 0.0;
    bool playing = false;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            // A tempo no music has would reach the delay line as a time that is no number.
            if (const auto tempo = position->getBpm();
                tempo && std::isfinite (*tempo) && *tempo >= 20.0 && *tempo <= 999.0)
                bpm = *tempo;
            if (const auto quarterNotes = position->getPpqPosition())
                ppq = *quarterNotes;
            playing = position->getIsPlaying();
        }
    }
    engine.settings.bpm = bpm;
    engine.settings.isPlaying = playing;
    return { ppq, bpm / 60.0 / sampleRate };
}

const float* MorvaneProcessor::mixInputToMono (juce::AudioBuffer<float>& buffer, int windowStart,
                                               int windowEnd) noexcept
{
    if (getBus (true, 0) == nullptr || getChannelLayoutOfBus (true, 0).size() <= 0)
        return nullptr;

    const auto inputBus = getBusBuffer (buffer, true, 0);
    const int inputChannels = inputBus.getNumChannels();
    const int n = windowEnd - windowStart;
    if (inputChannels <= 0 || n <= 0)
        return nullptr;

    float* mono = monoInput.data();
    juce::FloatVectorOperations::copy (mono, inputBus.getReadPointer (0, windowStart), n);
    for (int c = 1; c < inputChannels; ++c)
        juce::FloatVectorOperations::add (mono, inputBus.getReadPointer (c, windowStart), n);
    juce::FloatVectorOperations::multiply (mono, 1.0f / (float) inputChannels, n);
    SynthEngine::cleanInput (mono, n);

    // The meter shows the largest sample of the whole block, whatever its windows.
    const float level = juce::FloatVectorOperations::findMaximum (mono, n);
    inputLevel.store (windowStart == 0 ? level : std::max (level, inputLevel.load()));
    return mono;
}

void MorvaneProcessor::beginMidiOutput (int mode, const juce::MidiBuffer& midi)
{
    patchEvents.clear();

    // The Patch notes may take all the output's room that the Thru copy leaves them.
    const int thruBytes = mode == 1 || mode == 3 ? midi.data.size() + keyboardEvents.data.size() : 0;
    patchRoom = outputRoom - std::min (thruBytes, thruRoom);

    // A note that the Patch output left sounding across a device restart is released first.
    if (releasePatchNoteAfterPrepare)
    {
        releasePatchNoteAfterPrepare = false;
        releasePatchNote (0);
    }
}

void MorvaneProcessor::releasePatchNote (int position)
{
    if (lastMidiOutNote >= 0)
    {
        addNote (patchEvents, false, lastMidiOutNote, position);
        lastMidiOutNote = -1;
    }
}

void MorvaneProcessor::renderSegments (juce::AudioBuffer<float>& buffer, BlockMidi& event, int mode,
                                       Transport transport)
{
    // The scratch buffers hold a window of the block: all of it when it is no longer than prepared.
    // A longer block goes on in further windows, each begun by the segment that would not fit the
    // one before, once the samples rendered so far have gone to the output bus and the input up to
    // the new window's end has been mixed. The segments run across the whole block as they would
    // for a processor prepared for its length, so the block sounds the same bits at any prepared
    // size, and the scratch never grows: the prepared size plus one segment always holds one.
    const int n = buffer.getNumSamples();
    const int windowLength = (int) outputLeft.size();
    int windowStart = 0, windowEnd = std::min (n, windowLength);
    const float* input = mixInputToMono (buffer, windowStart, windowEnd);
    int start = 0;

    while (start < n)
    {
        int end = std::min (start + SynthEngine::maxSegment, n);

        while (! event.atEnd() && (*event).samplePosition <= start)
        {
            handleMidiEvent (*event);
            ++event;
        }
        if (! event.atEnd())
            end = std::min (end, std::max (start + 1, (*event).samplePosition));

        if (end > windowEnd)
        {
            writeOutput (buffer, windowStart, start);
            windowStart = start;
            windowEnd = std::min (n, start + windowLength);
            input = mixInputToMono (buffer, windowStart, windowEnd);
        }

        smoothKnobs();

        engine.settings.beatPosition = transport.blockBeat + start * transport.beatsPerSample;
        const int offset = start - windowStart;
        engine.render (outputLeft.data() + offset, outputRight.data() + offset,
                       input != nullptr ? input + offset : nullptr, end - start);

        if (mode >= 2)
            addPatchNotes (start, n);

        start = end;
    }
    writeOutput (buffer, windowStart, n);
}

void MorvaneProcessor::smoothKnobs() noexcept
{
    const auto defaults = defaultKnobValues();
    for (int k = 0; k < numKnobs; ++k)
    {
        // Continuous knobs move 35 % of the way per segment, switches jump; a value that is
        // not finite is replaced at once, so the smoothing always recovers.
        const float target = knobParams[k]->load();
        if (! std::isfinite (target))
            knobValues[k] = defaults[(size_t) k];
        else if (knobInfos[k].steps > 0 || ! std::isfinite (knobValues[k]))
            knobValues[k] = target;
        else
            knobValues[k] += (target - knobValues[k]) * 0.35f;
    }
    std::copy (std::begin (knobValues), std::end (knobValues), std::begin (engine.knobs));
}

void MorvaneProcessor::addPatchNotes (int start, int n)
{
    for (int e = 0; e < engine.gateEventCount; ++e)
    {
        const auto& gate = engine.gateEvents[e];
        const int position = juce::jlimit (0, n - 1, start + gate.sampleOffset);
        releasePatchNote (position);

        // A note starts only while the storage still holds it and the note-off that will end it:
        // only a block longer than prepared can run out of room, and it drops notes rather than
        // grow the buffer here.
        const int noteBytes = patchEvents.data.size() + 2 * bytesPerMidiEvent;
        if (gate.isOn && noteBytes <= patchRoom)
        {
            const int note = patchNoteForFrequency (gate.frequency);
            addNote (patchEvents, true, note, position);
            lastMidiOutNote = note;
        }
    }
}

void MorvaneProcessor::endMidiOutput (int mode, juce::MidiBuffer& midi, int n)
{
    if (mode == 0 || mode == 1)
        releasePatchNote (0);

    // The Thru copy holds the block's events from sample 0 to n - 1; a Patch note goes after the
    // copied events at its position. A copy larger than its room leaves out each event that no
    // longer fits (input denser than the room allows, or SysEx larger than what is left of it):
    // the block has handled them all the same.
    outputEvents.clear();
    auto patch = patchEvents.cbegin();
    const auto patchEnd = patchEvents.cend();
    const auto copy = [this] (const juce::MidiMessageMetadata& event)
    { appendEvent (outputEvents, event.data, event.numBytes, event.samplePosition); };
    if (mode == 1 || mode == 3)
    {
        int thruBytes = 0;
        for (auto thru = blockMidi (midi); ! thru.atEnd() && (*thru).samplePosition < n; ++thru)
        {
            const auto event = *thru;
            if (event.samplePosition < 0 || thruBytes + storageOf (event) > thruRoom)
                continue;
            for (; patch != patchEnd && (*patch).samplePosition < event.samplePosition; ++patch)
                copy (*patch);
            copy (event);
            thruBytes += storageOf (event);
        }
    }
    for (; patch != patchEnd; ++patch)
        copy (*patch);

    deliverOutputEvents (midi);
    if (! midi.isEmpty())
        midiOutActivity.store (true);
}

void MorvaneProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int windowStart, int windowEnd)
{
    auto outputBus = getBusBuffer (buffer, false, 0);
    const int outputChannels = outputBus.getNumChannels(); // 0 when the output bus is disabled
    const int n = windowEnd - windowStart;

    if (outputChannels >= 2)
    {
        outputBus.copyFrom (0, windowStart, outputLeft.data(), n);
        outputBus.copyFrom (1, windowStart, outputRight.data(), n);
    }
    else if (outputChannels == 1)
    {
        outputBus.copyFrom (0, windowStart, outputLeft.data(), n, 0.5f);
        outputBus.addFrom (0, windowStart, outputRight.data(), n, 0.5f);
    }
    for (int c = outputChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, windowStart, n);
}

void MorvaneProcessor::publishMeters (double startMilliseconds, int n) noexcept
{
    const auto& firstVoice = engine.voices[0];
    mgLed.store (firstVoice.ledMg);
    egLed.store (firstVoice.ledEg);
    espPeakLed.store (firstVoice.ledEspPeak);
    espTrigLed.store (firstVoice.ledEspTrig);

    // An empty block has no period; the load figure stays as it was.
    if (n > 0)
    {
        const double t1 = juce::Time::getMillisecondCounterHiRes();
        const float load = (float) (((t1 - startMilliseconds) * 0.001) / (n / sampleRate));
        cpuLoad.store (0.1f * load + 0.9f * cpuLoad.load());
    }
}

namespace
{
// A channel message (note, controller, pitch bend and the rest, status 0x80 to 0xEF) that holds
// all its data bytes: the only kind that does anything here, and one that fits in a MIDI
// message's own storage, so looking at it allocates nothing. SysEx, which would be copied into
// allocated storage, and messages cut short are passed over.
bool isCompleteChannelMessage (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes < 1 || event.data[0] < 0x80 || event.data[0] >= 0xf0)
        return false;
    return event.numBytes >= juce::MidiMessage::getMessageLengthFromFirstByte (event.data[0]);
}
} // namespace

void MorvaneProcessor::mergeKeyboardEvents (const juce::MidiBuffer& midi, int numSamples)
{
    // The on-screen keyboard's pending notes, spread over the block, then the incoming channel
    // messages so that MIDI input lights its keys; JUCE's keyboard state would copy every event
    // of the block, SysEx included, into a message of its own.
    keyboardEvents.clear();
    keyboardState.processNextMidiBuffer (keyboardEvents, 0, numSamples, true);

    // More channel messages than the room holds go to the keyboard state a roomful at a time.
    incomingEvents.clear();
    for (const auto event : midi)
    {
        if (! isCompleteChannelMessage (event))
            continue;
        if (incomingEvents.data.size() + storageOf (event) > incomingRoom)
        {
            keyboardState.processNextMidiBuffer (incomingEvents, 0, numSamples, false);
            incomingEvents.clear();
        }
        appendEvent (incomingEvents, event.data, event.numBytes, event.samplePosition);
    }
    if (! incomingEvents.isEmpty())
        keyboardState.processNextMidiBuffer (incomingEvents, 0, numSamples, false);
}

void MorvaneProcessor::deliverOutputEvents (juce::MidiBuffer& midi)
{
    const int hostBytes = midi.data.size();
    const bool handedBefore = midi.data.begin() != nullptr && midi.data.begin() == handedStorage;
    const int hostRoom = handedBefore ? std::max (hostBytes, handedRoom) : hostBytes;
    const int bytes = outputEvents.data.size();

    if (bytes > hostRoom && bytes <= spareRoom)
    {
        // The host's buffer may be too small for the output: it takes the spare storage and
        // leaves its own as the spare, so neither is freed or allocated here.
        spareEvents.clear();
        spareEvents.data.addArray (outputEvents.data);
        midi.swapWith (spareEvents);
        handedStorage = midi.data.begin();
        handedRoom = spareRoom;
        spareRoom = hostRoom;
        return;
    }

    midi.clear();
    midi.data.addArray (outputEvents.data);
}

void MorvaneProcessor::handleMidiEvent (const juce::MidiMessageMetadata& event)
{
    if (isCompleteChannelMessage (event))
        handleMidiMessage (event.getMessage());
}

void MorvaneProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isNoteOn())
    {
        engine.noteOn (message.getNoteNumber());
    }
    else if (message.isNoteOff())
    {
        engine.noteOff (message.getNoteNumber());
    }
    else if (message.isPitchWheel())
    {
        const float x = (float) (message.getPitchWheelValue() - 8192) / 8192.0f;
        wheel.store (juce::jlimit (-1.0f, 1.0f, x));
        engine.pitchBend = x;
    }
    else if (message.isController())
    {
        const int controller = message.getControllerNumber();
        const int value = message.getControllerValue();
        if (controller == 64)
            momentarySwitch.store (value >= 64);
        else if (controller == 1)
            wheel.store ((float) value * (1.0f / 127.0f));
        else if (controller == 123 || controller == 120)
            engine.allNotesOff();
    }
}

juce::AudioProcessorEditor* MorvaneProcessor::createEditor() { return new MorvaneEditor (*this); }

bool MorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::stereo() && output != juce::AudioChannelSet::mono())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    if (input.size() == 0)
        return true;

    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

void MorvaneProcessor::setCables (std::vector<Cable> newCables)
{
    cables = boundedPatch (std::move (newCables));

    // Only a cable that follows the patch rule reaches the routing table, so the voices never
    // read a slot outside the jack range.
    const auto table = routingOf (cables);
    for (int i = 0; i < numJacks; ++i)
        routing[i].store (table[(size_t) i]);

    notifyUi (onCablesChanged);
}

void MorvaneProcessor::notifyUi (std::function<void()>& callback)
{
    if (! callback)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        callback();
        return;
    }

    const auto member = &callback == &onCablesChanged ? &MorvaneProcessor::onCablesChanged
                                                      : &MorvaneProcessor::onPresetChanged;
    juce::MessageManager::callAsync (
        [processor = juce::WeakReference<MorvaneProcessor> (this), member]
        {
        if (auto* p = processor.get())
            if (p->*member)
                (p->*member)();
    });
}

float MorvaneProcessor::getSetting (const char* id) const noexcept
{
    const int row = findSetting (id);
    return row >= 0 ? settingParams[(size_t) row]->load() : 0.0f;
}

namespace
{
int roundClamp (float v, int lo, int hi) noexcept
{
    const long r = lroundf (v);
    return (int) (r < lo ? lo : (r > hi ? hi : r));
}

float decibelsToGain (float v) noexcept { return v > -100.0f ? powf (10.0f, v * 0.05f) : 0.0f; }
} // namespace

void MorvaneProcessor::applySettings (EngineSettings& s, EffectSettings& e) const noexcept
{
    const auto value = [this] (int row) noexcept { return settingParams[row]->load(); };

    s.voices = voiceCounts[roundClamp (value (Setting::voices), 0, 5)];
    s.unison = roundClamp (value (Setting::unison), 0, 3) + 1;
    s.detune = value (Setting::detune);
    s.spread = value (Setting::spread);
    s.priority = roundClamp (value (Setting::priority), 0, 2);
    s.retrigger = value (Setting::retrigger) > 0.5f;
    s.filterRevision = value (Setting::filterRev) > 0.5f ? 2 : 1;
    s.analogDrift = value (Setting::analog);
    s.mgSync = value (Setting::mgSync) > 0.5f;
    s.bendRange = value (Setting::bendRange);
    s.outputGain = decibelsToGain (value (Setting::output));

    e.vocoderOn = value (Setting::vocOn) > 0.5f;
    e.vocoderBands = vocoderBandCounts[roundClamp (value (Setting::vocBands), 0, 3)];
    e.vocoderInputGain = decibelsToGain (value (Setting::vocGain));
    e.vocoderShift = value (Setting::vocShift);
    e.vocoderQ = value (Setting::vocQ);
    e.vocoderAttack = vocoderAttackTime (value (Setting::vocAttack));
    e.vocoderRelease = vocoderReleaseTime (value (Setting::vocRelease));
    e.vocoderSibilance = value (Setting::vocHiss);
    e.vocoderMix = value (Setting::vocMix);
    e.delayOn = value (Setting::dlyOn) > 0.5f;
    e.delayTimeBeats = delayBeats[roundClamp (value (Setting::dlyTime), 0, 11)];
    e.delayFeedback = value (Setting::dlyFb);
    e.delayTone = value (Setting::dlyTone);
    e.delayMix = value (Setting::dlyMix);
    e.reverbOn = value (Setting::revOn) > 0.5f;
    e.reverbSize = value (Setting::revSize);
    e.reverbDamping = value (Setting::revDamp);
    e.reverbMix = value (Setting::revMix);
}

const char* morvaneJackClientName() noexcept { return morvaneIsEffectBuild() ? "Morvane FX" : "Morvane"; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MorvaneProcessor(); }
