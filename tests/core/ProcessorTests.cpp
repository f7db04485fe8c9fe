// The processor: parameter layout, settings, buses, preparation, cables and editor notification.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "MorvaneProcessor.h"

namespace
{
// Converts a plain value to the parameter's normalised 0..1 range with the parameter's own
// conversion, then sets it as a host change would. A missing id fails the test, but the fatal
// assertion only leaves this helper, so the calling test goes on running.
void setRaw (MorvaneProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Runs the JUCE message loop for the given time, so that callbacks posted to the message thread by
// other threads get delivered before the test checks them.
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
} // namespace

TEST (ProcessorParameters, LayoutHoldsKnobsThenSettingsInTableOrder)
{
    MorvaneProcessor p;
    p.applyPreset (Preset {}); // the constructor loads the first factory preset; back to the defaults
    const auto& params = p.getParameters();
    // The layout is every knob first, then every settings row. Index i below numKnobs maps to
    // knobInfos[i], and any later index maps to settingInfos()[i - numKnobs]. For example, index
    // numKnobs + 2 is settings row 2.
    ASSERT_EQ (params.size(), 67);

    for (int i = 0; i < 67; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        const char* expected = i < numKnobs ? knobInfos[i].id : settingInfos()[(size_t) (i - numKnobs)].id;
        EXPECT_EQ (withId->getParameterID(), expected);
        EXPECT_EQ (withId->getVersionHint(), 1);
        const bool choice = dynamic_cast<juce::AudioParameterChoice*> (params[i]) != nullptr;
        // A knob with exactly four steps is built as a choice parameter, and so is a setting with
        // any choices. Every other entry must not be a choice, so a row that gets the wrong
        // parameter type shows here.
        const bool expectedChoice = i < numKnobs ? knobInfos[i].steps == 4
                                                 : settingInfos()[(size_t) (i - numKnobs)].numChoices > 0;
        EXPECT_EQ (choice, expectedChoice) << expected;
    }

    // Names at fixed indices pin the table order itself, not just the count: a row moved within
    // either table changes which name sits at 16, 36 or 66.
    EXPECT_EQ (params[36]->getName (100), "Voices");
    EXPECT_EQ (params[66]->getName (100), "Reverb Mix");
    EXPECT_EQ (params[16]->getName (100), "LPF Cutoff");

    auto* scale = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("vco1_scale"));
    ASSERT_NE (scale, nullptr);
    // The default of "vco1_scale" is choice index 2, and the test checks both the index and the
    // text shown for it.
    EXPECT_EQ (scale->getIndex(), 2);
    EXPECT_EQ (scale->getCurrentChoiceName(), "8'");
}

TEST (ProcessorParameters, DefaultsAndValueTextsComeFromTheTables)
{
    MorvaneProcessor p;
    p.applyPreset (Preset {}); // the constructor loads the first factory preset; back to the defaults
    const auto defaults = defaultKnobValues();
    // Exact equality holds because the stored atomics must carry the table defaults unchanged once
    // the empty preset has been applied.
    for (int i = 0; i < numKnobs; ++i)
        EXPECT_EQ (p.knobParams[i]->load(), defaults[(size_t) i]) << knobInfos[i].id;
    for (size_t r = 0; r < settingInfos().size(); ++r)
        EXPECT_EQ (p.settingParams[r]->load(), settingInfos()[r].defaultValue) << settingInfos()[r].id;

    auto* volume = p.parameters.getParameter ("volume");
    EXPECT_EQ (volume->getCurrentValueAsText(), "7.0");
    auto* tune = p.parameters.getParameter ("master_tune");
    // The display text is built from the plain value. Tune 0.75 reads as "+2.5  (50 ct)", with two
    // spaces before the cents, and an output of -24 reads "-24.0 dB".
    EXPECT_EQ (tune->getText (tune->convertTo0to1 (0.75f), 0), "+2.5  (50 ct)");
    auto* output = p.parameters.getParameter ("output");
    EXPECT_EQ (output->getText (output->convertTo0to1 (-24.0f), 0), "-24.0 dB");
    auto* time = p.parameters.getParameter ("dly_time");
    // The default delay time is choice 6, which is shown by name, not by number; the next test
    // reads the same raw 6 through getSetting.
    EXPECT_EQ (time->getCurrentValueAsText(), "1/8 D");
}

TEST (ProcessorSettings, GetSettingReadsRawValuesAndZeroForUnknownIds)
{
    MorvaneProcessor p;
    // getSetting returns raw plain values, so choices come back as indices. Only exact setting ids
    // match: the knob id "volume", an unknown id, the empty id and an id with one extra character
    // all give 0.
    EXPECT_EQ (p.getSetting ("midi_out"), 1.0f);
    EXPECT_EQ (p.getSetting ("dly_time"), 6.0f);
    EXPECT_EQ (p.getSetting ("volume"), 0.0f);
    EXPECT_EQ (p.getSetting ("no_such_setting"), 0.0f);
    EXPECT_EQ (p.getSetting (""), 0.0f);
    EXPECT_EQ (p.getSetting ("voices_"), 0.0f);

    setRaw (p, "output", -12.5f);
    // A continuous setting comes back as the plain value stored, -12.5 dB, not as its normalised
    // position.
    EXPECT_FLOAT_EQ (p.getSetting ("output"), -12.5f);
    setRaw (p, "voc_bands", 3.0f);
    EXPECT_EQ (p.getSetting ("voc_bands"), 3.0f);
}

// The two settings that the processor reads itself come through the pointers looked up at
// construction: a value stored through them picks the oversampling and the MIDI output.
TEST (ProcessorSettings, QualityAndMidiOutAreReadThroughTheirOwnPointers)
{
    MorvaneProcessor p;
    ASSERT_NE (p.qualityParam, nullptr);
    // The cached pointers are the same atomics the parameter tree holds, so any store through them
    // is a change to the parameter itself.
    EXPECT_EQ (p.qualityParam, p.parameters.getRawParameterValue ("quality"));
    EXPECT_EQ (p.midiOutParam, p.parameters.getRawParameterValue ("midi_out"));
    EXPECT_NE (p.qualityParam, p.midiOutParam);

    // A raw quality of 1 makes prepareToPlay choose 8x oversampling.
    p.qualityParam->store (1.0f);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.engine.oversampleFactor, 8);
    // Quality drops back to 0 before the first block. The expectation below, 4x, shows that
    // processBlock reads quality again on each block rather than only in prepareToPlay.
    p.qualityParam->store (0.0f);

    // The block is 64 samples, shorter than the 256 prepared.
    juce::AudioBuffer<float> buffer (2, 64);
    for (const float mode : { 0.0f, 1.0f })
    {
        p.midiOutParam->store (mode);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.engine.oversampleFactor, 4) << "the block took up the new quality";
        // MIDI out mode 0 leaves the host's buffer empty after the block, while mode 1 keeps the
        // single note-on that came in.
        EXPECT_EQ (midi.getNumEvents(), mode == 0.0f ? 0 : 1) << "MIDI out mode " << mode;
    }
}

TEST (ProcessorSettings, ApplySettingsConvertsEveryValue)
{
    MorvaneProcessor p;
    EngineSettings s;
    EffectSettings e;
    // Both structs are filled from whatever state the constructor leaves; no preset is reset here.
    p.applySettings (s, e);

    EXPECT_EQ (s.voices, 1);
    EXPECT_EQ (s.unison, 1);
    EXPECT_EQ (s.priority, 1);
    EXPECT_FALSE (s.retrigger);
    EXPECT_EQ (s.filterRevision, 1);
    EXPECT_FLOAT_EQ (s.analogDrift, 0.35f);
    EXPECT_EQ (s.bendRange, 0.0f);
    EXPECT_EQ (s.outputGain, 1.0f);
    EXPECT_FLOAT_EQ (s.detune, 12.0f);
    EXPECT_FLOAT_EQ (s.spread, 0.6f);
    EXPECT_EQ (e.vocoderBands, 16);
    // The gains are decibels turned into amplitude, 10^(dB/20); 1.9953 is the amplitude for +6 dB.
    EXPECT_NEAR (e.vocoderInputGain, 1.9953f, 1.0e-4f);
    EXPECT_NEAR (e.vocoderAttack, 0.00496f, 1.0e-6f);
    EXPECT_NEAR (e.vocoderRelease, 0.0991f, 1.0e-6f);
    EXPECT_EQ (e.delayTimeBeats, 0.75f);
    EXPECT_FALSE (e.delayOn);
    EXPECT_FALSE (e.reverbOn);
    EXPECT_FALSE (e.vocoderOn);

    struct Case
    {
        const char* id;
        float value;
    };
    // Raw values chosen to exercise conversions: voices 5 gives 12, unison 3 gives 4, dly_time
    // index 11 gives 4 beats, voc_bands 0 gives 8 and output -24 dB gives 10^(-1.2), about 0.0631.
    for (const auto& c : { Case { "voices", 5 }, Case { "unison", 3 }, Case { "filter_rev", 1 }, Case { "output", -24 },
                           Case { "dly_time", 11 }, Case { "voc_on", 1 }, Case { "dly_on", 1 }, Case { "rev_on", 1 },
                           Case { "retrigger", 1 }, Case { "mg_sync", 1 }, Case { "voc_bands", 0 },
                           Case { "bend_range", 7 }, Case { "priority", 2 } })
        setRaw (p, c.id, c.value);
    p.applySettings (s, e);

    EXPECT_EQ (s.voices, 12);
    EXPECT_EQ (s.unison, 4);
    EXPECT_EQ (s.filterRevision, 2);
    EXPECT_NEAR (s.outputGain, 0.0631f, 1.0e-4f);
    EXPECT_EQ (e.delayTimeBeats, 4.0f);
    EXPECT_TRUE (e.vocoderOn && e.delayOn && e.reverbOn && s.retrigger && s.mgSync);
    EXPECT_EQ (e.vocoderBands, 8);
    EXPECT_EQ (s.bendRange, 7.0f);
    EXPECT_EQ (s.priority, 2);

    // Positive decibels are not capped at unity: +6 dB gives a gain of about 1.9953.
    setRaw (p, "output", 6.0f);
    p.applySettings (s, e);
    EXPECT_NEAR (s.outputGain, 1.9953f, 1.0e-4f);
}

TEST (ProcessorSettings, EverySettingReachesItsOwnField)
{
    // Each setting at a value of its own (as far as the choice ranges allow), so a setting read
    // from the wrong row shows.
    MorvaneProcessor p;
    struct Case
    {
        const char* id;
        float value;
        float expected;
        std::function<float (const EngineSettings&, const EffectSettings&)> field;
    };
    // Each value is distinct, so a field filled from the wrong row fails. The attack and release
    // curves are quadratic: attack 0.001 + 0.099·v², so v = 0.5 gives 0.02575, and release 0.01 +
    // 0.99·v², so v = 0.7 gives 0.4951. The unison lambda subtracts 1 to undo the stored offset;
    // voc_bands index 1 means 12 bands.
    const Case cases[] = {
        { "voices", 4.0f, 8.0f, [] (auto& s, auto&) { return (float) s.voices; } },
        { "unison", 3.0f, 3.0f, [] (auto& s, auto&) { return (float) s.unison - 1.0f; } },
        { "detune", 31.0f, 31.0f, [] (auto& s, auto&) { return s.detune; } },
        { "spread", 0.11f, 0.11f, [] (auto& s, auto&) { return s.spread; } },
        { "priority", 2.0f, 2.0f, [] (auto& s, auto&) { return (float) s.priority; } },
        { "analog", 0.13f, 0.13f, [] (auto& s, auto&) { return s.analogDrift; } },
        { "bend_range", 9.0f, 9.0f, [] (auto& s, auto&) { return s.bendRange; } },
        { "output", -3.0f, std::pow (10.0f, -0.15f), [] (auto& s, auto&) { return s.outputGain; } },
        { "voc_bands", 1.0f, 12.0f, [] (auto&, auto& e) { return (float) e.vocoderBands; } },
        { "voc_gain", 12.0f, std::pow (10.0f, 0.6f), [] (auto&, auto& e) { return e.vocoderInputGain; } },
        { "voc_shift", -0.17f, -0.17f, [] (auto&, auto& e) { return e.vocoderShift; } },
        { "voc_q", 0.19f, 0.19f, [] (auto&, auto& e) { return e.vocoderQ; } },
        { "voc_attack", 0.5f, 0.001f + 0.099f * 0.25f, [] (auto&, auto& e) { return e.vocoderAttack; } },
        { "voc_release", 0.7f, 0.01f + 0.99f * 0.49f, [] (auto&, auto& e) { return e.vocoderRelease; } },
        { "voc_hiss", 0.23f, 0.23f, [] (auto&, auto& e) { return e.vocoderSibilance; } },
        { "voc_mix", 0.29f, 0.29f, [] (auto&, auto& e) { return e.vocoderMix; } },
        { "dly_time", 7.0f, 2.0f / 3.0f, [] (auto&, auto& e) { return e.delayTimeBeats; } },
        { "dly_fb", 0.31f, 0.31f, [] (auto&, auto& e) { return e.delayFeedback; } },
        { "dly_tone", 0.37f, 0.37f, [] (auto&, auto& e) { return e.delayTone; } },
        { "dly_mix", 0.41f, 0.41f, [] (auto&, auto& e) { return e.delayMix; } },
        { "rev_size", 0.43f, 0.43f, [] (auto&, auto& e) { return e.reverbSize; } },
        { "rev_damp", 0.47f, 0.47f, [] (auto&, auto& e) { return e.reverbDamping; } },
        { "rev_mix", 0.53f, 0.53f, [] (auto&, auto& e) { return e.reverbMix; } },
    };
    // All the values go in before one applySettings call, so no later write can hide an earlier
    // one that landed in the wrong field.
    for (const auto& c : cases)
        setRaw (p, c.id, c.value);
    EngineSettings s;
    EffectSettings e;
    p.applySettings (s, e);
    for (const auto& c : cases)
        EXPECT_NEAR (c.field (s, e), c.expected, 1.0e-5f) << c.id;

    // The switches, one at a time, each turning on its own field alone.
    struct Switch
    {
        const char* id;
        std::function<bool (const EngineSettings&, const EffectSettings&)> field;
    };
    const Switch switches[] = {
        { "retrigger", [] (auto& engine, auto&) { return engine.retrigger; } },
        { "filter_rev", [] (auto& engine, auto&) { return engine.filterRevision == 2; } },
        { "mg_sync", [] (auto& engine, auto&) { return engine.mgSync; } },
        { "voc_on", [] (auto&, auto& effects) { return effects.vocoderOn; } },
        { "dly_on", [] (auto&, auto& effects) { return effects.delayOn; } },
        { "rev_on", [] (auto&, auto& effects) { return effects.reverbOn; } },
    };
    for (const auto& on : switches)
    {
        for (const auto& other : switches)
            setRaw (p, other.id, &other == &on ? 1.0f : 0.0f);
        p.applySettings (s, e);
        for (const auto& other : switches)
            EXPECT_EQ (other.field (s, e), &other == &on) << other.id << " with " << on.id << " on";
    }
}

TEST (ProcessorBuses, InstrumentBuildInputIsInactiveByDefault)
{
    MorvaneProcessor p;
    auto* input = p.getBus (true, 0);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getName(), "Audio In (Vocoder / ESP)");
    // The input bus exists, so hosts can enable it, but it starts disabled; the channel total
    // therefore counts only the stereo output.
    EXPECT_FALSE (input->isEnabled());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getName(), "Morvane");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorBuses, SupportedLayouts)
{
    MorvaneProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool supported;
    };
    // Accepted layouts have a mono or stereo output with the input disabled, mono or stereo,
    // including stereo in to mono out. 5.0 on either side, or no output at all, is rejected.
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true },         { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },           { Set::stereo(), Set::mono(), true },
        { Set::disabled(), Set::create5point0(), false }, { Set::create5point0(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        // Each layout holds exactly one input bus and one output bus, matching the processor's two
        // buses.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (ProcessorPrepare, SizesScratchBuffersAndChoosesTheOversamplingFactor)
{
    MorvaneProcessor p;
    // A 32-sample request is prepared as 64. The scratch buffers take the prepared size plus 64:
    // 64 + 64 = 128, and later 1024 + 64 = 1088.
    p.prepareToPlay (44100.0, 32);
    EXPECT_EQ (p.preparedBlockSize, 64);
    EXPECT_EQ (p.monoInput.size(), 128u);
    EXPECT_EQ (p.outputLeft.size(), 128u);
    EXPECT_EQ (p.outputRight.size(), 128u);
    EXPECT_EQ (p.engine.oversampleFactor, 4);
    EXPECT_EQ (p.engine.sampleRate, 44100.0f);
    // The engine's mix buffers hold 64 × factor + 8 samples, which is 264 at 4x and 520 at 8x.
    // They depend on the factor only, not on the host's block size.
    EXPECT_EQ (p.engine.mixLeft.size(), (size_t) (64 * 4 + 8));

    setRaw (p, "quality", 1.0f);
    setRaw (p, "volume", 0.25f);
    p.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (p.preparedBlockSize, 1024);
    EXPECT_EQ (p.outputLeft.size(), 1088u);
    EXPECT_EQ (p.engine.oversampleFactor, 8);
    EXPECT_EQ (p.engine.mixRight.size(), (size_t) (64 * 8 + 8));
    // prepareToPlay copies the knob parameters into knobValues, so the volume written beforehand
    // appears at index 30.
    EXPECT_EQ (p.knobValues[30], 0.25f);
    EXPECT_EQ (p.sampleRate, 48000.0);
}

TEST (ProcessorCables, RoutingFollowsTheCableListAndTheLaterCableWins)
{
    MorvaneProcessor p;
    int calls = 0;
    // On the calling thread the callback runs before setCables returns; the notify tests show that
    // a call from another thread posts it instead.
    p.onCablesChanged = [&] { ++calls; };

    const int mgTri = findJack ("mg_tri_out"), eg1 = findJack ("eg1_out"), total = findJack ("total_in");
    const int lpfCut = findJack ("lpf_cut_in");
    // routing is indexed by destination jack and holds the source jack, with -1 meaning unpatched.
    // Two cables reach "total_in", and the later one, from "eg1_out", wins.
    p.setCables ({ { mgTri, total, "red" }, { mgTri, lpfCut, "blue" }, { eg1, total, "green" } });
    EXPECT_EQ (calls, 1); // ran before setCables returned
    EXPECT_EQ (p.routing[total].load(), eg1);
    EXPECT_EQ (p.routing[lpfCut].load(), mgTri);
    EXPECT_EQ (p.cables.size(), 3u);
    for (int i = 0; i < numJacks; ++i)
        if (i != total && i != lpfCut)
        {
            EXPECT_EQ (p.routing[i].load(), -1) << i;
        }

    // An empty list clears every route and still notifies, so the callback fires a second time.
    p.setCables ({});
    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (p.cables.empty());
    for (int i = 0; i < numJacks; ++i)
        EXPECT_EQ (p.routing[i].load(), -1);
}

TEST (ProcessorCables, CablesThatDoNotRunFromAnOutputToAnInputNeverReachTheRoutingTable)
{
    MorvaneProcessor p;
    const int mgTri = findJack ("mg_tri_out"), total = findJack ("total_in"), freq = findJack ("freq_in");
    // A cable is routed only if it runs from an output jack to an input jack and both jacks are in
    // range. Every other cable is kept in the list but left out of routing, so only "freq_in" ends
    // up patched.
    p.setCables ({ { total, freq, "red" },  // input to input
                   { mgTri, mgTri, "red" }, // output to output
                   { 35, total, "red" },    // source out of range
                   { -1, total, "red" },
                   { mgTri, 99, "red" }, // destination out of range
                   { mgTri, -5, "red" },
                   { mgTri, freq, "yellow" } });
    EXPECT_EQ (p.cables.size(), 7u); // the list itself is kept as given
    for (int i = 0; i < numJacks; ++i)
        EXPECT_EQ (p.routing[i].load(), i == freq ? mgTri : -1) << i;
}

TEST (ProcessorNotify, PostedCallbackOfADeletedProcessorDoesNotRun)
{
    int calls = 0;
    {
        auto p = std::make_unique<MorvaneProcessor>();
        p->onCablesChanged = [&] { ++calls; };
        // setCables runs on a second thread, so the notification is posted to the message thread
        // and not run there; the processor is then destroyed before the loop is pumped.
        std::thread ([&] { p->setCables ({}); }).join();
        EXPECT_EQ (calls, 0); // posted, not run on the other thread
    }
    pumpMessages (100);
    EXPECT_EQ (calls, 0);
}

TEST (ProcessorNotify, PostedCallbackRunsInTheFormItHasWhenDelivered)
{
    MorvaneProcessor p;
    int first = 0, second = 0;
    p.onCablesChanged = [&] { ++first; };
    // The handler is replaced after posting but before delivery, and only the replacement runs, so
    // the posted message reads onCablesChanged when it is delivered.
    std::thread ([&] { p.setCables ({}); }).join();
    p.onCablesChanged = [&] { ++second; };
    pumpMessages (100);
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);

    std::thread ([&] { p.setCables ({}); }).join();
    // Clearing the handler before delivery makes the posted notification do nothing.
    p.onCablesChanged = nullptr;
    pumpMessages (100);
    EXPECT_EQ (second, 1);
}

TEST (ProcessorBlock, WritesSilenceUntilTheEngineRenders)
{
    MorvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}
