#include "MorvaneProcessor.h"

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

    for (const auto& row : settingInfos())
        settingParams.push_back (parameters.getRawParameterValue (row.id));

    qualityParam = parameters.getRawParameterValue ("quality");
    midiOutParam = parameters.getRawParameterValue ("midi_out");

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

void MorvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (64, maximumExpectedSamplesPerBlock);

    const int factor = (int) qualityParam->load() == 1 ? 8 : 4;
    engine.prepare (sampleRate, factor);

    lastMidiOutNote = -1;

    for (int i = 0; i < numKnobs; ++i)
        knobValues[i] = knobParams[i]->load();

    const size_t scratch = (size_t) (preparedBlockSize + 64);
    monoInput.resize (scratch, 0.0f);
    outputLeft.resize (scratch, 0.0f);
    outputRight.resize (scratch, 0.0f);
}

void MorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* MorvaneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
    cables = std::move (newCables);

    int8_t table[numJacks];
    std::fill (std::begin (table), std::end (table), (int8_t) -1);

    for (const auto& cable : cables)
    {
        // Only a cable from an output jack to an input jack reaches the routing table, so the
        // voices never read a slot outside the jack range.
        const bool validSource = cable.src >= 0 && cable.src < numJacks && jackInfos[cable.src].isOutput;
        const bool validDestination = cable.dst >= 0 && cable.dst < numJacks && ! jackInfos[cable.dst].isOutput;
        if (validSource && validDestination)
            table[cable.dst] = (int8_t) cable.src;
    }

    for (int i = 0; i < numJacks; ++i)
        routing[i].store (table[i]);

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
    const auto& rows = settingInfos();
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::strcmp (rows[i].id, id) == 0)
            return settingParams[i]->load();
    return 0.0f;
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
    s.voices = voiceCounts[roundClamp (getSetting ("voices"), 0, 5)];
    s.unison = roundClamp (getSetting ("unison"), 0, 3) + 1;
    s.detune = getSetting ("detune");
    s.spread = getSetting ("spread");
    s.priority = roundClamp (getSetting ("priority"), 0, 2);
    s.retrigger = getSetting ("retrigger") > 0.5f;
    s.filterRevision = getSetting ("filter_rev") > 0.5f ? 2 : 1;
    s.analogDrift = getSetting ("analog");
    s.mgSync = getSetting ("mg_sync") > 0.5f;
    s.bendRange = getSetting ("bend_range");
    s.outputGain = decibelsToGain (getSetting ("output"));

    e.vocoderOn = getSetting ("voc_on") > 0.5f;
    e.vocoderBands = vocoderBandCounts[roundClamp (getSetting ("voc_bands"), 0, 3)];
    e.vocoderInputGain = decibelsToGain (getSetting ("voc_gain"));
    e.vocoderShift = getSetting ("voc_shift");
    e.vocoderQ = getSetting ("voc_q");
    const float attack = getSetting ("voc_attack");
    e.vocoderAttack = 0.001f + 0.099f * attack * attack;
    const float release = getSetting ("voc_release");
    e.vocoderRelease = 0.01f + 0.99f * release * release;
    e.vocoderSibilance = getSetting ("voc_hiss");
    e.vocoderMix = getSetting ("voc_mix");
    e.delayOn = getSetting ("dly_on") > 0.5f;
    e.delayTimeBeats = delayBeats[roundClamp (getSetting ("dly_time"), 0, 11)];
    e.delayFeedback = getSetting ("dly_fb");
    e.delayTone = getSetting ("dly_tone");
    e.delayMix = getSetting ("dly_mix");
    e.reverbOn = getSetting ("rev_on") > 0.5f;
    e.reverbSize = getSetting ("rev_size");
    e.reverbDamping = getSetting ("rev_damp");
    e.reverbMix = getSetting ("rev_mix");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneProcessor();
}
