#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

float softClip (float x) noexcept
{
    const float magnitude = std::fabs (x);
    if (magnitude <= 0.9f)
        return x;
    if (std::isnan (x))
        return 0.0f;
    const float bent = 0.9f + 0.1f * padeTanh (std::min (10.0f * (magnitude - 0.9f), 4.97f));
    return x > 0.0f ? bent : -bent;
}

void SynthEngine::cleanInput (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? clampf (x, -maxInputMagnitude, maxInputMagnitude) : 0.0f;
    }
}

SynthEngine::SynthEngine()
{
    std::fill (std::begin (routing), std::end (routing), (int8_t) -1);
    std::fill (std::begin (slotNotes), std::end (slotNotes), -1);
}

int SynthEngine::unisonCount() const noexcept { return std::min (std::max (settings.unison, 1), 4); }

int SynthEngine::polyphonySlots() const noexcept
{
    if (settings.voices <= 1)
        return 1;
    return std::max (1, std::min (settings.voices, numVoices / unisonCount()));
}

namespace
{
// The samples of a voice-rate buffer: a longest segment and 8 to spare.
size_t voiceRateLength (int factor) noexcept { return (size_t) (SynthEngine::maxSegment * factor + 8); }
} // namespace

void SynthEngine::prepare (double newSampleRate, int factor)
{
    sampleRate = (float) newSampleRate;

    for (auto* buffer : { &mixLeft, &mixRight, &inputOversampled })
        buffer->reserve (voiceRateLength (maxOversampleFactor));
    vocoderCarrier.assign (maxSegment + 8, 0.0f);
    vocoderModulator.assign (maxSegment + 8, 0.0f);
    vocoderOutput.assign (maxSegment + 8, 0.0f);

    // The chains of the highest factor hold those of the lower one.
    downsamplerLeft.setFactor (maxOversampleFactor);
    downsamplerRight.setFactor (maxOversampleFactor);
    inputUpsampler.setUpsamplingFactor (maxOversampleFactor);

    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);

    setOversampleFactor (factor);
}

void SynthEngine::setOversampleFactor (int factor) noexcept
{
    oversampleFactor = factor;

    // Within the capacity reserved by prepare.
    for (auto* buffer : { &mixLeft, &mixRight, &inputOversampled })
    {
        buffer->resize (voiceRateLength (factor));
        std::fill (buffer->begin(), buffer->end(), 0.0f);
    }
    for (auto* buffer : { &vocoderCarrier, &vocoderModulator, &vocoderOutput })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    const float voiceRate = (float) factor * sampleRate;
    for (int k = 0; k < numVoices; ++k)
        voices[k].prepare (voiceRate, 1374772973u + 7919u * (uint32_t) k);

    downsamplerLeft.selectFactor (factor);
    downsamplerRight.selectFactor (factor);
    inputUpsampler.selectFactor (factor);

    // At the rate they were sized for, the effects' prepare only clears their lines and starts the
    // delay time again: nothing is allocated.
    vocoder.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);

    // No note outlives the reset: the voices fall silent at once rather than finishing their
    // release at the pitch and filter state the preparation has just reset.
    heldNoteCount = 0;
    std::fill (std::begin (slotNotes), std::end (slotNotes), -1);
    for (auto& v : voices)
        v.silence();

    layoutSlots = polyphonySlots();
    layoutUnison = unisonCount();
    gateEventCount = 0;
}

void SynthEngine::releaseOnLayoutChange() noexcept
{
    const int slots = polyphonySlots();
    const int u = unisonCount();
    if (slots == layoutSlots && u == layoutUnison)
        return;

    // Mono (the only layout with a single slot) finds its voices through the held notes, the poly
    // layouts through slotNotes, and a new unison regroups the voices into other slots: then no
    // note-off could find its voices, so every voice releases. Fewer poly slots of the same
    // unison leave the slots that stay as they are and release those beyond the new count; more
    // slots release nothing.
    const bool regrouped = u != layoutUnison || (slots == 1) != (layoutSlots == 1);
    const int firstReleased = regrouped ? 0 : std::min (slots, layoutSlots);
    const int totalBefore = layoutSlots * layoutUnison;
    layoutSlots = slots;
    layoutUnison = u;

    for (int s = firstReleased; s < numVoices; ++s)
        slotNotes[s] = -1;
    for (int k = firstReleased * u; k < numVoices; ++k)
        voices[k].gate = false;

    // The mix gain follows the count in use, and voices beyond it keep their pans: scaled by the
    // change of the gain, they fade out at the level they had rather than at the new count's.
    const int total = slots * u;
    if (total != totalBefore)
    {
        const float keepLevel = std::sqrt ((float) total / (float) totalBefore);
        for (int k = total; k < numVoices; ++k)
        {
            voices[k].panLeft *= keepLevel;
            voices[k].panRight *= keepLevel;
        }
    }
}

void SynthEngine::updateVoiceSpread() noexcept
{
    const int slots = polyphonySlots();
    const int u = unisonCount();

    for (int s = 0; s < slots; ++s)
    {
        for (int k = 0; k < u; ++k)
        {
            Voice& v = voices[s * u + k];
            float q;
            if (u > 1)
            {
                const float t = (float) (2 * k) / (float) (u - 1) - 1.0f;
                v.detune = t * settings.detune * 0.000416666677f;
                q = t * settings.spread;
            }
            else
            {
                v.detune = 0.0f;
                if (slots == 1)
                {
                    q = 0.0f;
                }
                else
                {
                    static constexpr float slotPan[4] = { -0.25f, 0.25f, -0.75f, 0.75f };
                    q = slotPan[s % 4] * settings.spread;
                }
            }
            v.panLeft = std::sqrt (std::min (std::max (1.0f - q, 0.0f), 2.0f));
            v.panRight = std::sqrt (std::min (std::max (1.0f + q, 0.0f), 2.0f));
        }
    }
}

void SynthEngine::removeHeld (int note) noexcept
{
    int kept = 0;
    for (int i = 0; i < heldNoteCount; ++i)
        if (heldNotes[i] != note)
            heldNotes[kept++] = heldNotes[i];
    heldNoteCount = kept;
}

int SynthEngine::monoNote() const noexcept
{
    if (heldNoteCount <= 0)
        return -1;

    int m = heldNotes[heldNoteCount - 1];
    if (settings.priority == 1)
        for (int i = 0; i < heldNoteCount; ++i)
            m = std::max (m, heldNotes[i]);
    else if (settings.priority == 2)
        for (int i = 0; i < heldNoteCount; ++i)
            m = std::min (m, heldNotes[i]);
    return m;
}

void SynthEngine::noteOn (int note) noexcept
{
    if (note < 0 || note > 127)
        return;

    releaseOnLayoutChange();

    removeHeld (note);
    if (heldNoteCount < maxHeldNotes)
        heldNotes[heldNoteCount++] = note;

    updateVoiceSpread();

    if (settings.voices <= 1)
        playMonoNote();
    else
        playPolyNote (note);
}

void SynthEngine::playMonoNote() noexcept
{
    const int m = monoNote();
    const float p = notePitch (m);
    const int u = unisonCount();
    for (int k = 0; k < u; ++k)
    {
        Voice& v = voices[k];
        if (! v.gate)
        {
            v.pitchTarget = p;
            if (! v.active)
                v.pitchGlide = p;
            v.gate = true;
            v.note = m;
            v.active = true;
            // Closed and opened again since the voice last rendered: start the note afresh.
            if (v.renderedGate)
                v.retrigger = true;
        }
        else
        {
            v.note = m;
            v.pitchTarget = p;
            if (settings.retrigger)
                v.retrigger = true;
        }
    }
}

int SynthEngine::slotForNote (int note) noexcept
{
    const int slots = polyphonySlots();
    for (int s = 0; s < slots; ++s)
        if (slotNotes[s] == note)
            return s;

    const int u = unisonCount();
    int slot = -1;
    for (int j = 0; j < slots && slot < 0; ++j)
    {
        const int s = (nextSlot + j) % slots;
        if (! voices[s * u].active)
            slot = s;
    }
    for (int j = 0; j < slots && slot < 0; ++j)
    {
        const int s = (nextSlot + j) % slots;
        if (! voices[s * u].gate)
            slot = s;
    }
    if (slot < 0)
        slot = nextSlot % slots;
    nextSlot = (slot + 1) % slots;
    return slot;
}

void SynthEngine::playPolyNote (int note) noexcept
{
    const int slot = slotForNote (note);
    const int u = unisonCount();
    slotNotes[slot] = note;
    const float p = notePitch (note);
    for (int k = 0; k < u; ++k)
    {
        Voice& v = voices[slot * u + k];
        const bool wasOn = v.gate || v.renderedGate;
        v.pitchTarget = p;
        if (! v.active)
            v.pitchGlide = p;
        v.gate = true;
        if (wasOn)
            v.retrigger = true;
        v.active = true;
        v.note = note;
    }
}

void SynthEngine::noteOff (int note) noexcept
{
    releaseOnLayoutChange();

    removeHeld (note);
    const int u = unisonCount();

    if (settings.voices <= 1)
    {
        const int m = monoNote();
        for (int k = 0; k < u; ++k)
        {
            Voice& v = voices[k];
            if (m < 0)
            {
                v.gate = false;
            }
            else
            {
                v.note = m;
                v.pitchTarget = notePitch (m);
            }
        }
        return;
    }

    const int slots = polyphonySlots();
    for (int s = 0; s < slots; ++s)
    {
        if (slotNotes[s] != note)
            continue;
        slotNotes[s] = -1;
        for (int k = 0; k < u; ++k)
            voices[s * u + k].gate = false;
    }
}

void SynthEngine::allNotesOff() noexcept
{
    heldNoteCount = 0;
    for (auto& v : voices)
        v.gate = false;
    std::fill (std::begin (slotNotes), std::end (slotNotes), -1);
}

void SynthEngine::render (float* outLeft, float* outRight, const float* input, int numSamples) noexcept
{
    gateEventCount = 0;
    if (numSamples <= 0)
        return;

    if (mixLeft.empty())
    {
        // Not prepared yet: nothing to play.
        std::fill (outLeft, outLeft + numSamples, 0.0f);
        std::fill (outRight, outRight + numSamples, 0.0f);
        return;
    }

    for (int start = 0; start < numSamples; start += maxSegment)
    {
        const int n = std::min (maxSegment, numSamples - start);
        const int firstEvent = gateEventCount;
        renderSegment (outLeft + start, outRight + start, input != nullptr ? input + start : nullptr, n);
        for (int e = firstEvent; e < gateEventCount; ++e)
            gateEvents[e].sampleOffset += start;
    }
}

void SynthEngine::renderSegment (float* outLeft, float* outRight, const float* input, int n) noexcept
{
    releaseOnLayoutChange();
    const int total = renderVoices (input, n);
    collectGateEvents();
    mixDown (outLeft, outRight, n, total);
    applyEffects (outLeft, outRight, input, n);
    clipOutput (outLeft, outRight, n);
}

int SynthEngine::renderVoices (const float* input, int n) noexcept
{
    const int voiceSamples = n * oversampleFactor;
    std::fill (mixLeft.begin(), mixLeft.begin() + voiceSamples, 0.0f);
    std::fill (mixRight.begin(), mixRight.begin() + voiceSamples, 0.0f);

    const float* voiceInput = nullptr;
    if (input != nullptr)
    {
        inputUpsampler.upsample (input, inputOversampled.data(), n);
        voiceInput = inputOversampled.data();
    }

    updateVoiceSpread();

    const int u = unisonCount();
    const int total = polyphonySlots() * u;
    const float bendSemitones = pitchBend * settings.bendRange;
    const bool triggerPatched = routing[Jack::kbdTrigIn] >= 0;

    // Voices beyond the count in use belong to no slot and their gates are closed: they render
    // on until their release ends, so a lowered count fades them out rather than cutting them off.
    // A patched keyboard trigger would hold them open for ever, so then they stop at once.
    Voice* rendering[numVoices];
    int count = 0;
    for (int k = 0; k < numVoices; ++k)
    {
        Voice& v = voices[k];
        if (k < total ? (k == 0 || v.sounding() || (triggerPatched && k < u)) : (v.sounding() && ! triggerPatched))
            rendering[count++] = &v;
        else if (k >= total && v.sounding())
            v.silence();
    }

    // A voice sounding alone, or voices rendered one by one, render each alone; more go side by side.
    if (laneWidth == 1 || (laneWidth == 0 && count == 1))
        for (int r = 0; r < count; ++r)
            rendering[r]->render (mixLeft.data(), mixRight.data(), voiceInput, voiceSamples, knobs, routing, settings,
                                  bendSemitones);
    else
        Voice::renderLanes (rendering, count, mixLeft.data(), mixRight.data(), voiceInput, voiceSamples, knobs, routing,
                            settings, bendSemitones, laneWidth);

    // An external signal processor whose state stopped being finite starts again from rest
    // instead of keeping its voice silent.
    for (int r = 0; r < count; ++r)
        if (! rendering[r]->esp.hasFiniteState())
            rendering[r]->esp.reset();

    return total;
}

void SynthEngine::collectGateEvents() noexcept
{
    const Voice& first = voices[0];
    for (int e = 0; e < first.eventCount && gateEventCount < maxGateEvents; ++e)
    {
        GateEvent event = first.events[e];
        event.sampleOffset /= oversampleFactor;
        gateEvents[gateEventCount++] = event;
    }
}

void SynthEngine::mixDown (float* outLeft, float* outRight, int n, int voicesInUse) noexcept
{
    const float gain = 0.88f / std::sqrt ((float) voicesInUse) * settings.outputGain;
    std::fill (outLeft, outLeft + n, 0.0f);
    std::fill (outRight, outRight + n, 0.0f);
    downsamplerLeft.downsample (mixLeft.data(), outLeft, n, gain);
    downsamplerRight.downsample (mixRight.data(), outRight, n, gain);

    // The effects never take in a non-finite sample (their state would keep it).
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (outLeft[i]))
            outLeft[i] = 0.0f;
        if (! std::isfinite (outRight[i]))
            outRight[i] = 0.0f;
    }
}

void SynthEngine::applyEffects (float* outLeft, float* outRight, const float* input, int n) noexcept
{
    if (effects.vocoderOn)
        applyVocoder (outLeft, outRight, input, n);

    if (effects.delayOn)
    {
        const float seconds = 60.0f / (float) settings.bpm * effects.delayTimeBeats;
        delay.process (outLeft, outRight, n, seconds, effects.delayFeedback, effects.delayTone, effects.delayMix);
    }

    if (effects.reverbOn)
        reverb.process (outLeft, outRight, n, effects.reverbSize, effects.reverbDamping, effects.reverbMix);
}

void SynthEngine::applyVocoder (float* outLeft, float* outRight, const float* input, int n) noexcept
{
    vocoder.configure (effects.vocoderBands, effects.vocoderShift, effects.vocoderQ);
    float* carrier = vocoderCarrier.data();
    float* modulator = vocoderModulator.data();
    float* voc = vocoderOutput.data();
    for (int i = 0; i < n; ++i)
    {
        carrier[i] = (outLeft[i] + outRight[i]) * 0.5f;
        modulator[i] = input != nullptr ? input[i] * effects.vocoderInputGain : 0.0f;
    }
    vocoder.process (carrier, modulator, voc, n, effects.vocoderAttack, effects.vocoderRelease,
                     effects.vocoderSibilance);
    const float m = effects.vocoderMix;
    for (int i = 0; i < n; ++i)
    {
        outLeft[i] = (1.0f - m) * outLeft[i] + m * voc[i];
        outRight[i] = (1.0f - m) * outRight[i] + m * voc[i];
    }
}

void SynthEngine::clipOutput (float* outLeft, float* outRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        outLeft[i] = softClip (outLeft[i]);
        outRight[i] = softClip (outRight[i]);
    }
}
