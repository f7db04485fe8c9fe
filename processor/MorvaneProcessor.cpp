#include "MorvaneProcessor.h"

#include "ControlCurves.h"
#include "MorvaneEditor.h"

#include <algorithm>
#include <cmath>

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
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, knobDisplayName (i), labels, (int) defaults[(size_t) i]));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, knobDisplayName (i), juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false), defaults[(size_t) i],
                juce::AudioParameterFloatAttributes().withStringFromValueFunction ([i] (float value, int) { return knobValueText (i, value); })));
        }
    }

    for (const auto& row : settingInfos())
    {
        const juce::ParameterID id { row.id, 1 };
        const SettingInfo* info = &row;

        if (row.numChoices >= 1)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, settingChoices (row), (int) row.defaultValue));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, row.name, juce::NormalisableRange<float> (row.min, row.max, 0.0f, 1.0f, false), row.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction ([info] (float value, int) { return settingValueText (*info, value); })));
        }
    }

    return layout;
}

MorvaneProcessor::MorvaneProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      parameters (*this, nullptr, "Morvane", createLayout())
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

MorvaneProcessor::~MorvaneProcessor()
{
    masterReference.clear();
}

namespace
{
// The storage of one MIDI event: its position, its size and three bytes of message.
constexpr int bytesPerMidiEvent = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + 3;

// Room for the MIDI input of one block, the on-screen keyboard's notes included.
constexpr int reservedInputEvents = 2048;
} // namespace

void MorvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (SynthEngine::maxSegment, maximumExpectedSamplesPerBlock);

    engine.prepare (sampleRate, SynthEngine::oversampleFactorForQuality (settingParams[Setting::quality]->load()));

    // A Patch note still sounding on the MIDI output is released by the next block.
    releasePatchNoteAfterPrepare = lastMidiOutNote >= 0;

    for (int i = 0; i < numKnobs; ++i)
        knobValues[i] = knobParams[i]->load();

    const size_t scratch = (size_t) (preparedBlockSize + SynthEngine::maxSegment);
    monoInput.resize (scratch, 0.0f);

    // The output holds a copy of the input and two Patch notes for every gate event the segments
    // of a block can report.
    const int segments = preparedBlockSize / SynthEngine::maxSegment + 1;
    const size_t inputBytes = (size_t) (reservedInputEvents * bytesPerMidiEvent);
    const size_t outputBytes = inputBytes + (size_t) (segments * maxGateEvents * 2 * bytesPerMidiEvent);
    keyboardEvents.ensureSize (inputBytes);
    incomingEvents.ensureSize (inputBytes);
    blockEvents.ensureSize (inputBytes);
    outputEvents.ensureSize (outputBytes);
    spareEvents.ensureSize (outputBytes);
    outputRoom = (int) outputBytes;
    spareRoom = (int) outputBytes;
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
    midi.addEvent (message.getRawData(), message.getRawDataSize(), position);
}
} // namespace

void MorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    const int n = buffer.getNumSamples();

    applyQuality();

    mergeKeyboardEvents (midi, n);
    if (! blockEvents.isEmpty())
        midiInActivity.store (true);

    const auto transport = readTransport();
    const int mode = juce::jlimit (0, 3, (int) settingParams[Setting::midiOut]->load());
    beginMidiOutput (mode, n);

    // A block longer than prepared is rendered in pieces of the prepared size, each as a block of
    // that size would be, so that the scratch buffers fit it without growing.
    auto event = blockEvents.cbegin();
    int pieceStart = 0;
    do
    {
        const int pieceEnd = std::min (n, pieceStart + preparedBlockSize);
        applyBlockSettings();
        const float* input = mixInputToMono (buffer, pieceStart, pieceEnd);
        renderSegments (event, input, pieceStart, pieceEnd, mode, transport);
        writeOutput (buffer, pieceStart, pieceEnd);
        pieceStart = pieceEnd;
    }
    while (pieceStart < n);

    for (; event != blockEvents.cend(); ++event)
        handleMidiEvent (*event);

    endMidiOutput (mode, midi);
    publishMeters (t0, n);
}

void MorvaneProcessor::applyQuality() noexcept
{
    const int factor = SynthEngine::oversampleFactorForQuality (settingParams[Setting::quality]->load());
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
            if (const auto tempo = position->getBpm(); tempo && std::isfinite (*tempo) && *tempo >= 20.0 && *tempo <= 999.0)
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

const float* MorvaneProcessor::mixInputToMono (juce::AudioBuffer<float>& buffer, int pieceStart, int pieceEnd) noexcept
{
    if (getBus (true, 0) == nullptr || getChannelLayoutOfBus (true, 0).size() <= 0)
        return nullptr;

    const auto inputBus = getBusBuffer (buffer, true, 0);
    const int inputChannels = inputBus.getNumChannels();
    const int n = pieceEnd - pieceStart;
    if (inputChannels <= 0 || n <= 0)
        return nullptr;

    float* mono = monoInput.data();
    juce::FloatVectorOperations::copy (mono, inputBus.getReadPointer (0, pieceStart), n);
    for (int c = 1; c < inputChannels; ++c)
        juce::FloatVectorOperations::add (mono, inputBus.getReadPointer (c, pieceStart), n);
    juce::FloatVectorOperations::multiply (mono, 1.0f / (float) inputChannels, n);
    SynthEngine::cleanInput (mono, n);

    // The meter shows the largest sample of the whole block, whatever its pieces.
    const float level = juce::FloatVectorOperations::findMaximum (mono, n);
    inputLevel.store (pieceStart == 0 ? level : std::max (level, inputLevel.load()));
    return mono;
}

void MorvaneProcessor::beginMidiOutput (int mode, int n)
{
    outputEvents.clear();
    if (mode == 1 || mode == 3)
        outputEvents.addEvents (blockEvents, 0, n, 0);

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
        addNote (outputEvents, false, lastMidiOutNote, position);
        lastMidiOutNote = -1;
    }
}

void MorvaneProcessor::renderSegments (juce::MidiBufferIterator& event, const float* input, int pieceStart, int pieceEnd,
                                        int mode, Transport transport)
{
    const auto eventsEnd = blockEvents.cend();
    int start = pieceStart;

    while (start < pieceEnd)
    {
        int end = std::min (start + SynthEngine::maxSegment, pieceEnd);

        while (event != eventsEnd && (*event).samplePosition <= start)
        {
            handleMidiEvent (*event);
            ++event;
        }
        if (event != eventsEnd)
            end = std::min (end, std::max (start + 1, (*event).samplePosition));

        smoothKnobs();

        engine.settings.beatPosition = transport.blockBeat + start * transport.beatsPerSample;
        const int offset = start - pieceStart;
        engine.render (outputLeft.data() + offset, outputRight.data() + offset,
                       input != nullptr ? input + offset : nullptr, end - start);

        if (mode >= 2)
            addPatchNotes (start, pieceStart, pieceEnd);

        start = end;
    }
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

void MorvaneProcessor::addPatchNotes (int start, int pieceStart, int pieceEnd)
{
    for (int e = 0; e < engine.gateEventCount; ++e)
    {
        const auto& gate = engine.gateEvents[e];
        const int position = juce::jlimit (pieceStart, pieceEnd - 1, start + gate.sampleOffset);
        releasePatchNote (position);

        // A note starts only while the output's storage still holds it and the note-off that
        // will end it: a long block of fast gates drops notes rather than grow the buffer here.
        const int noteBytes = outputEvents.data.size() + 2 * bytesPerMidiEvent;
        if (gate.isOn && noteBytes <= outputRoom)
        {
            const int note = patchNoteForFrequency (gate.frequency);
            addNote (outputEvents, true, note, position);
            lastMidiOutNote = note;
        }
    }
}

void MorvaneProcessor::endMidiOutput (int mode, juce::MidiBuffer& midi)
{
    if (mode == 0 || mode == 1)
        releasePatchNote (0);

    deliverOutputEvents (midi);
    if (! midi.isEmpty())
        midiOutActivity.store (true);
}

void MorvaneProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int pieceStart, int pieceEnd)
{
    auto outputBus = getBusBuffer (buffer, false, 0);
    const int outputChannels = outputBus.getNumChannels(); // 0 when the output bus is disabled
    const int n = pieceEnd - pieceStart;

    if (outputChannels >= 2)
    {
        outputBus.copyFrom (0, pieceStart, outputLeft.data(), n);
        outputBus.copyFrom (1, pieceStart, outputRight.data(), n);
    }
    else if (outputChannels == 1)
    {
        outputBus.copyFrom (0, pieceStart, outputLeft.data(), n, 0.5f);
        outputBus.addFrom (0, pieceStart, outputRight.data(), n, 0.5f);
    }
    for (int c = outputChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, pieceStart, n);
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

    incomingEvents.clear();
    for (const auto event : midi)
        if (isCompleteChannelMessage (event))
            incomingEvents.addEvent (event.data, event.numBytes, event.samplePosition);
    keyboardState.processNextMidiBuffer (incomingEvents, 0, numSamples, false);

    // The host's events as they stand (those outside the block included), so that keyboard notes
    // never grow the host's buffer.
    blockEvents.clear();
    blockEvents.data.addArray (midi.data);
    blockEvents.addEvents (keyboardEvents, 0, -1, 0);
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

juce::AudioProcessorEditor* MorvaneProcessor::createEditor()
{
    return new MorvaneEditor (*this);
}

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
    juce::MessageManager::callAsync ([processor = juce::WeakReference<MorvaneProcessor> (this), member]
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

float decibelsToGain (float v) noexcept
{
    return v > -100.0f ? powf (10.0f, v * 0.05f) : 0.0f;
}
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

const char* morvaneJackClientName() noexcept
{
    return morvaneIsEffectBuild() ? "Morvane FX" : "Morvane";
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneProcessor();
}
