#include "PluginProcessor.h"
#include "OutsideData.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/UserFolders.h"

namespace cmn
{

namespace
{
juce::WeakReference<PluginProcessor> lastCreatedProcessor;

juce::NormalisableRange<float> levelRange()
{
    auto clampToRange = [] (float start, float end, float v) { return juce::jlimit (start, end, v); };
    return { 0.0f, std::exp (0.0f), clampToRange, clampToRange, clampToRange };
}
} // namespace

PluginProcessor* getCurrentProcessor()
{
    return lastCreatedProcessor.get();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto defaultLevel = std::exp (-0.3f);

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "in_level", 0 }, "Input", levelRange(), defaultLevel,
        juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::inputGain)));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { "bypass", 0 }, "Bypass", false,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool on, int) { return juce::translate (on ? "On" : "Off"); })
            .withValueFromStringFunction ([] (const juce::String& text) { return text == "On" || text == "on"; })));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "out_level", 0 }, "Output", levelRange(), defaultLevel,
        juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::outputGain)));

    addProductParameters (layout);
    return layout;
}

/** Keeps each gesture on a parameter one step of the undo history. The parameter tree takes the
    parameters' values on a timer, so without this the last values of a gesture could land in the
    next gesture's step, and gestures quicker than the timer would merge into one: the pending
    values are taken into the tree where a gesture begins and ends, and a new step starts there.
    Gestures come from the editor on the message thread; the tree's lock is taken while the
    parameter's listener lock is held, which is safe because a VST3 host restores state, the
    only path taking those locks the other way round, on the message thread too. */
struct PluginProcessor::UndoSteps : juce::AudioProcessorParameter::Listener
{
    explicit UndoSteps (PluginProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~UndoSteps() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;
        processor.parameters.copyState();
        processor.undoManager.beginNewTransaction();
    }

    PluginProcessor& processor;
};

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "params", createParameterLayout()),
      defaultPresetXml (sanitiseAppId (appIdText))
{
    lastCreatedProcessor = this;

    setSettingsStorage (appProperties, "_plugin", ".cfg");
    settings = appProperties.getUserSettings();

    for (const auto& child : parameters.state)
    {
        const auto id = child.getProperty ("id").toString();
        if (id.isEmpty())
            continue;
        parameters.addParameterListener (id, this);
        auto& entry = smoothers[id];
        entry.rawValue = parameters.getRawParameterValue (id);
        parameterChanged (id, entry.rawValue->load());
    }

    inLevelSmoother = getSmoother ("in_level");
    outLevelSmoother = getSmoother ("out_level");
    bypassValue = parameters.getRawParameterValue ("bypass");

    writePresetValues (defaultPresetXml, "default");
    undoSteps = std::make_unique<UndoSteps> (*this);
    startPolling();
}

PluginProcessor::~PluginProcessor()
{
    stopPolling();
    cancelPendingUpdate();
    destroyAnalysers();
    settings = nullptr;
    appProperties.saveIfNeeded();
    appProperties.closeFiles();
    masterReference.clear();
}

//==============================================================================
void PluginProcessor::resumeDSP() {}
void PluginProcessor::parameterValueUpdated (const juce::String&, float) {}

float PluginProcessor::toProcessingValue (const juce::String& parameterId, float rawValue)
{
    if (parameterId == "in_level" || parameterId == "out_level")
    {
        if (rawValue > 0.0f)
        {
            const auto decibels = 20.0f * std::log (rawValue) + 6.0f;
            if (decibels > -100.0f)
                return std::pow (10.0f, decibels * 0.05f);
        }
        return 0.0f;
    }
    return rawValue;
}

void PluginProcessor::exchangeAnalysers (std::unique_ptr<FftAnalyser<float>>& input,
                                         std::unique_ptr<FftAnalyser<float>>& output) noexcept
{
    const platform::RealtimeSpinLock::ScopedLockType lock (analyserLock);
    std::swap (inputAnalyser, input);
    std::swap (outputAnalyser, output);
}

void PluginProcessor::createAnalysers (bool prepareOnly)
{
    // Work on the analysers while the audio thread cannot reach them: preparing and deleting
    // stop their threads, which can take a while.
    const juce::ScopedLock setupLock (analyserSetupLock);
    std::unique_ptr<FftAnalyser<float>> input, output;
    exchangeAnalysers (input, output);

    if (! prepareOnly)
    {
        const auto flags = getAnalyserFlags();
        if ((flags & FftAnalyser<float>::inputAnalyserFlag) != 0)
            input = std::make_unique<FftAnalyser<float>> (flags, sampleRate.load());
        if ((flags & FftAnalyser<float>::outputAnalyserFlag) != 0)
            output = std::make_unique<FftAnalyser<float>> (flags, sampleRate.load());
    }

    for (auto* analyser : { input.get(), output.get() })
        if (analyser != nullptr)
            analyser->prepare (sampleRate.load(), blockSize.load());

    exchangeAnalysers (input, output);
}

void PluginProcessor::destroyAnalysers()
{
    const juce::ScopedLock setupLock (analyserSetupLock);
    std::unique_ptr<FftAnalyser<float>> input, output;
    exchangeAnalysers (input, output);
    input.reset();
    output.reset();
}

bool PluginProcessor::hasAnalyser (bool input)
{
    const juce::ScopedLock setupLock (analyserSetupLock);
    return (input ? inputAnalyser : outputAnalyser) != nullptr;
}

bool PluginProcessor::analysersHaveNewData()
{
    const juce::ScopedTryLock setupLock (analyserSetupLock);
    if (! setupLock.isLocked())
        return false;
    if (inputAnalyser != nullptr && inputAnalyser->newData.exchange (false))
        return true;
    return outputAnalyser != nullptr && outputAnalyser->newData.exchange (false);
}

float PluginProcessor::getAnalyserLevel (bool input)
{
    const juce::ScopedTryLock setupLock (analyserSetupLock);
    if (! setupLock.isLocked())
        return -100.0f;
    auto* analyser = (input ? inputAnalyser : outputAnalyser).get();
    constexpr auto levelModes = FftAnalyser<float>::rmsLevelFlag | FftAnalyser<float>::peakLevelFlag;
    if (analyser == nullptr || (analyser->getFlags() & levelModes) == 0)
        return -100.0f;
    return analyser->levelDb.load();
}

bool PluginProcessor::createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius,
                                          bool input)
{
    const juce::ScopedTryLock setupLock (analyserSetupLock);
    if (! setupLock.isLocked())
        return false;

    path.clear();
    if (auto* analyser = (input ? inputAnalyser : outputAnalyser).get())
        analyser->createSpectrumPath (path, bounds, cornerRadius, bandFrequencies.front(), bandFrequencies.back(),
                                      -96.0, 12.0);
    return true;
}

void PluginProcessor::feedAnalysers (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    // Busy only while the analysers are being exchanged: that block is not worth waiting for.
    const platform::RealtimeSpinLock::ScopedTryLockType lock (analyserLock);
    if (! lock.isLocked())
        return;
    if (inputAnalyser == nullptr && outputAnalyser == nullptr)
        return;
    // Both run on the steady clock: one reading serves both.
    const auto nowMs = (inputAnalyser != nullptr ? inputAnalyser : outputAnalyser)->now();
    if (inputAnalyser != nullptr)
        inputAnalyser->pushBlock (input, 0, input.getNumChannels(), nowMs);
    if (outputAnalyser != nullptr)
        outputAnalyser->pushBlock (output, 0, output.getNumChannels(), nowMs);
}

juce::String PluginProcessor::getAppId() { return appId; }

bool PluginProcessor::showDialog (const juce::String& title, juce::Component* content, bool withDismissButton,
                                  bool closeOnOutsideClick)
{
    // Without an editor the dialog deletes the content: its caller keeps no pointer to it.
    return FullClientDialog::show (getActiveEditor(), title, content, withDismissButton, closeOnOutsideClick, 0.25f)
        != nullptr;
}

namespace
{
// The posted boxes open over the asking processor's own editor, so that with several instances a
// question never lands in another instance's window; the last processor made is the fallback.
// Null when there is no editor to show them in.
PluginProcessor* processorWithEditor (PluginProcessor* asking)
{
    auto* processor = asking != nullptr ? asking : getCurrentProcessor();
    return processor != nullptr && processor->getActiveEditor() != nullptr ? processor : nullptr;
}
} // namespace

void PluginProcessor::showQuestionAsync (const juce::String& text, juce::ModalComponentManager::Callback* callback,
                                         const juce::String& confirmButtonText)
{
    if (text.isEmpty())
    {
        delete callback;
        return;
    }
    juce::MessageManager::callAsync ([self = juce::WeakReference<PluginProcessor> (this), text, callback, confirmButtonText]
    {
        if (auto* processor = processorWithEditor (self.get()))
            FullClientDialog::MessageBox::showOkCancelBox (text, callback, confirmButtonText, processor);
        else
            delete callback;
    });
}

void PluginProcessor::showMessageAsync (const juce::String& text, juce::ModalComponentManager::Callback* callback)
{
    if (text.isEmpty())
    {
        delete callback;
        return;
    }
    juce::MessageManager::callAsync ([self = juce::WeakReference<PluginProcessor> (this), text, callback]
    {
        if (auto* processor = processorWithEditor (self.get()))
            processor->showPostedMessage (text, callback);
        else
            delete callback;
    });
}

void PluginProcessor::warnIfSettingsCannotBeSaved()
{
    static juce::StringArray warned;
    if (settings == nullptr)
        return;
    // Once for each file, or, for settings kept in memory for want of a folder, for each cause.
    const auto file = settings->getFile();
    const auto inMemory = file == juce::File();
    const auto key = inMemory ? platform::whyUserConfigFolderIsUnknown() : file.getFullPathName();
    if (warned.contains (key))
        return;
    const auto reason = inMemory ? "no configuration folder is known, as " + key : platform::whyFileCannotBeReplaced (file);
    if (reason.isEmpty())
        return;
    warned.add (key);
    showMessageAsync ("Settings cannot be saved: " + reason
                          + ". Until that is put right, changed settings last only until the program ends.",
                      nullptr);
}

void PluginProcessor::showPostedMessage (const juce::String& text, juce::ModalComponentManager::Callback* callback)
{
    FullClientDialog::MessageBox::showMessageBox (text, callback, "OK", this);
}

juce::String PluginProcessor::getContactUrl() { return "https://www.korvane.com/contact"; }

std::optional<float> PluginProcessor::parseNormalisedValue (const juce::String& text)
{
    const auto value = OutsideData::parseNumber (text);
    if (! value)
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, (float) *value);
}

void PluginProcessor::writePresetValues (juce::XmlElement& preset, const juce::String&)
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            preset.setAttribute (withId->getParameterID(), (double) parameter->getValue());
}

void PluginProcessor::applyPresetValues (const juce::XmlElement& preset)
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;
        auto value = parameter->getValue();
        if (preset.hasAttribute (withId->getParameterID()))
            value = parseNormalisedValue (preset.getStringAttribute (withId->getParameterID())).value_or (value);
        parameter->setValueNotifyingHost (value);
    }
}

bool PluginProcessor::presetMatchesState (const juce::XmlElement& preset)
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;
        if (! preset.hasAttribute (withId->getParameterID()))
            return false;
        const auto stored = OutsideData::parseNumber (preset.getStringAttribute (withId->getParameterID()));
        if (! stored || ! approximatelyEqual ((float) *stored, parameter->getValue()))
            return false;
    }
    return true;
}

juce::XmlElement& PluginProcessor::getDefaultPresetXml() { return defaultPresetXml; }
int PluginProcessor::getAnalyserFlags() { return 6; }

//==============================================================================
const juce::String PluginProcessor::getName() const { return appIdText; }
double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == "bypass")
                return parameter;
    return nullptr;
}

bool PluginProcessor::hasEditor() const { return true; }
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
// VST3 hosts reject a program without a name.
const juce::String PluginProcessor::getProgramName (int) { return "Default"; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}
void PluginProcessor::timerCallback() {}

//==============================================================================
void PluginProcessor::setCurrentPresetUid (const juce::String& uid)
{
    const juce::SpinLock::ScopedLockType lock (presetUidLock);
    currentPresetUid = uid;
}

juce::String PluginProcessor::getCurrentPresetUid() const
{
    const juce::SpinLock::ScopedLockType lock (presetUidLock);
    return currentPresetUid;
}

LinearSmoother* PluginProcessor::getSmoother (const juce::String& parameterId)
{
    auto it = smoothers.find (parameterId);
    return it != smoothers.end() ? &it->second.smoother : nullptr;
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterId, float)
{
    // Any thread, the audio thread included (host automation): the audio thread takes the new
    // target itself; the flag only announces the change on the message thread.
    auto it = smoothers.find (parameterId);
    if (it == smoothers.end())
        return;
    it->second.changed.store (true);
    triggerAsyncUpdateOnMessageThread();
}

void PluginProcessor::handleAsyncUpdate()
{
    for (auto& [id, entry] : smoothers)
        if (entry.changed.exchange (false))
            parameterValueUpdated (id, toProcessingValue (id, entry.rawValue->load()));
}

void PluginProcessor::takeNewTargets() noexcept
{
    for (auto& [id, entry] : smoothers)
    {
        const auto value = entry.rawValue->load (std::memory_order_relaxed);
        if (value != entry.takenValue)
        {
            entry.takenValue = value;
            entry.smoother.setTargetValue (toProcessingValue (id, value));
        }
    }
}

//==============================================================================
void PluginProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    inputMeasurer->resetAllClients();
    outputMeasurer->resetAllClients();
    createAnalysers (true);

    bypassFade.reset ((int) std::floor (newSampleRate * 0.075));
    bypassFade.setCurrentAndTargetValue (0.0f);
    // prepareDSP below starts the product afresh.
    productLeftOut = false;

    // Every smoother starts at its parameter's present value, without a ramp.
    for (auto& [id, entry] : smoothers)
    {
        entry.smoother.reset ((int) std::floor (newSampleRate * 0.05));
        entry.takenValue = entry.rawValue->load();
        entry.smoother.setCurrentAndTargetValue (toProcessingValue (id, entry.takenValue));
    }

    // Sized for the largest block here, so that varying block sizes never allocate while processing.
    dryBuffer.setSize (juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels()),
                       juce::jmax (1, maximumBlockSize));

    {
        const platform::RealtimeSpinLock::ScopedLockType lock (hookLock);
        if (prepareHook)
            prepareHook (newSampleRate, maximumBlockSize);
    }

    prepareDSP (newSampleRate, maximumBlockSize);
}

void PluginProcessor::releaseResources()
{
    releaseDSP();
    // The analysers stay with the editor that made them: fed silence by their own threads once no
    // audio comes, its curves fall as they do for silent input instead of keeping the last sound.
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host may send a block longer than the size it prepared for. It goes through in pieces of
    // that size, which the buffers made in prepareToPlay hold: the audio thread never allocates.
    // This processor takes no MIDI, so every piece gets the same (empty) MIDI buffer.
    const auto preparedSize = blockSize.load();
    const auto numSamples = buffer.getNumSamples();
    if (preparedSize > 0 && numSamples > preparedSize && buffer.getNumChannels() < maxChannelsWithoutAllocation)
    {
        for (int start = 0; start < numSamples; start += preparedSize)
        {
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            juce::jmin (preparedSize, numSamples - start));
            processPreparedBlock (piece, midi);
        }
        return;
    }
    processPreparedBlock (buffer, midi);
}

void PluginProcessor::processPreparedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);

    for (auto c = numInputs; c < getTotalNumOutputChannels() && c < numChannels; ++c)
        buffer.clear (c, 0, numSamples);

    // Input that is not a finite number counts as silence, as the product's circuit takes it: kept,
    // it would reach the output through the dry signal of the crossfade and while bypassed.
    for (int c = 0; c < numInputs; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
    }

    {
        // Never wait on the audio thread: a hook being replaced right now is skipped for a block.
        const platform::RealtimeSpinLock::ScopedTryLockType lock (hookLock);
        if (lock.isLocked() && processHook)
            processHook (buffer);
    }

    // A change the host sent with this block is heard from its first sample.
    takeNewTargets();

    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != numSamples)
        dryBuffer.setSize (numChannels, numSamples, false, false, true);

    inLevelSmoother->applyGain (buffer, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        if (c < numInputs)
            dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);
        else
            dryBuffer.clear (c, 0, numSamples);
    }

    bypassFade.setTargetValue (bypassValue->load() > 0.5f ? 0.0f : 1.0f);

    // The product runs in every block that mixes in any of its output, the first one of a fade-in
    // included, so that its share grows from 0 over its own output whatever the block size.
    if (bypassFade.getCurrentValue() > 0.0f || bypassFade.getTargetValue() > 0.0f)
    {
        if (productLeftOut)
            resumeDSP();
        productLeftOut = false;
        processDSP (buffer, midi);
    }
    else
    {
        productLeftOut = true;
    }

    if (bypassFade.isSmoothing())
    {
        auto* const* out = buffer.getArrayOfWritePointers();
        const auto* const* dry = dryBuffer.getArrayOfReadPointers();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto d = bypassFade.getNextValue();
            for (int c = 0; c < numChannels; ++c)
                out[c][i] = (1.0f - d) * dry[c][i] + d * out[c][i];
        }
    }

    outLevelSmoother->applyGain (buffer, numSamples);

    inputMeasurer->measureBlock (dryBuffer, dryBuffer.getNumSamples());
    outputMeasurer->measureBlock (buffer, numSamples);
    feedAnalysers (dryBuffer, buffer);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("state");
    state.addChildElement (parameters.copyState().createXml().release());

    auto* other = new juce::XmlElement ("otherState");
    other->setAttribute ("preset_uid", getCurrentPresetUid());
    other->setAttribute ("wnd.x", editorWidth.load());
    other->setAttribute ("wnd.y", editorHeight.load());
    other->setAttribute ("ctrl.x", (double) controlPanelX.load());
    other->setAttribute ("ctrl.y", (double) controlPanelY.load());
    if (saveStateHook)
        saveStateHook (*other);
    state.addChildElement (other);

    copyXmlToBinary (state, destData);
}

void PluginProcessor::prepareParameterTree (juce::XmlElement& paramsXml)
{
    for (auto* child : paramsXml.getChildIterator())
    {
        // A repeated attribute would be looked up by its first value but written with its last, so a
        // saved state would name another parameter than the one restored from it.
        juce::StringArray names, values;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            if (names.addIfNotAlreadyThere (child->getAttributeName (i)))
                values.add (child->getAttributeValue (i));
        if (names.size() != child->getNumAttributes())
        {
            child->removeAllAttributes();
            for (int i = 0; i < names.size(); ++i)
                child->setAttribute (names[i], values[i]);
        }

        if (! child->hasAttribute ("value") || OutsideData::parseNumber (child->getStringAttribute ("value")))
            continue;
        // A parameter without an entry would fall back to its default: give it its current value.
        if (auto* value = parameters.getRawParameterValue (child->getStringAttribute ("id")))
            child->setAttribute ("value", (double) value->load());
        else
            child->removeAttribute ("value");
    }

    // JUCE gives a parameter that has no entry an entry without a value, and fills it in only when
    // the value next changes: a state saved before then would lose the value.
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || paramsXml.getChildByAttribute ("id", withId->getParameterID()) != nullptr)
            continue;
        auto* entry = paramsXml.createNewChildElement ("PARAM");
        entry->setAttribute ("id", withId->getParameterID());
        entry->setAttribute ("value", (double) parameters.getRawParameterValue (withId->getParameterID())->load());
    }
}

std::unique_ptr<juce::XmlElement> PluginProcessor::readStateBlob (const void* data, int sizeInBytes)
{
    // A state is a few hundred bytes; this leaves room for a product's own.
    constexpr int maxTextSize = 1 << 20;

    // JUCE's framing: magic, byte count, text.
    if (data == nullptr || sizeInBytes < 9)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return nullptr;
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (count <= 0)
        return nullptr;
    const auto length = juce::jmin (count, sizeInBytes - 8);
    if (length > maxTextSize)
        return nullptr;

    // As in JUCE's reader, the text ends at the first zero byte.
    return OutsideData::parseXml (bytes + 8, strnlen (bytes + 8, (size_t) length));
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("state"))
        return;

    // The parameters and the other state are the first two children by position; text in their
    // place would install an empty parameter tree, which every later save would then store.
    for (int i = 0; i < 2; ++i)
        if (auto* child = xml->getChildElement (i); child != nullptr && child->isTextElement())
            return;

    // JUCE records changes of the parameter tree in the undo history from any thread, always under
    // the tree's lock; replacing the tree clears the history under that lock too. Clearing it
    // outside the lock would race with those records.
    if (auto* paramsXml = xml->getChildElement (0))
    {
        prepareParameterTree (*paramsXml);
        parameters.replaceState (juce::ValueTree::fromXml (*paramsXml));
    }
    else
    {
        undoManager.clearUndoHistory();
    }

    if (auto* other = xml->getChildElement (1))
    {
        setCurrentPresetUid (other->getStringAttribute ("preset_uid"));

        auto readSize = [other] (const char* name)
        {
            const auto value = OutsideData::parseNumber (other->getStringAttribute (name));
            return value && *value == std::floor (*value) && *value > 0 && *value <= maxEditorSize ? (int) *value : -1;
        };
        auto width = readSize ("wnd.x");
        auto height = readSize ("wnd.y");
        if (width < 0 || height < 0)
            width = height = -1;
        editorWidth = width;
        editorHeight = height;

        auto readPosition = [other] (const char* name, std::atomic<float>& member)
        {
            if (! other->hasAttribute (name))
                return;
            const auto value = OutsideData::parseNumber (other->getStringAttribute (name));
            if (value && *value >= 0.0 && *value <= 1.0)
                member = (float) *value;
        };
        readPosition ("ctrl.x", controlPanelX);
        readPosition ("ctrl.y", controlPanelY);

        if (loadStateHook)
        {
            loadStateHook (*other);
            undoManager.clearUndoHistory();
        }
    }
    // An open editor shows the restored preset; the message reaches it on the message thread.
    sendActionMessage (stateRestoredMessage);
}

} // namespace cmn
