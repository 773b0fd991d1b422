/*
 * Runs the processor as a standalone program: it creates the processor, connects it to the audio
 * device manager, restores and saves the device setup, the input mute and the processor state
 * through a PropertySet, and notices a device that stops by itself and retries it. Audio from the
 * device manager goes first to CallbackMaxSizeEnforcer, which cuts each block to the size
 * announced at start. It then reaches the holder's own callback, which outputs silence until the
 * device has a block size, swaps in silent input while muted, and hands the rest to the player.
 * SettingsComponent wraps JUCE's device selector with a mute toggle and a notice shown while no
 * device is open, and refreshes whenever the device manager broadcasts a change.
 */
#include "StndlPluginHolder.h"

#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"

#include <typeinfo>

// Used by createPlugin only while no factory has been set through setProcessorFactory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace cmn
{
namespace
{
// A function-local static is built on first use, whatever the order of static initialisation, and
// every holder shares this one factory.
std::function<juce::AudioProcessor*()>& processorFactory()
{
    static std::function<juce::AudioProcessor*()> factory;
    return factory;
}
} // namespace

// The enforcer is handed to the device manager in init, not here, so it wraps the holder before
// any audio can reach it.
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, const juce::String& preferredDefaultDeviceName,
                                      const juce::Array<PluginInOuts>& channels)
    : maxSizeEnforcer (std::make_unique<CallbackMaxSizeEnforcer> (*this)),
      settings (settingsToUse),
      channelConfiguration (channels)
{
    // The listener copies the Value into the atomic muteInput that the audio thread reads; it is
    // added before the assignment so it hears of the value.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;
    // The processor must exist before init, because init's channel counts and saved state come
    // from it.
    createPlugin();
    init (getNumInputChannels() > 0, preferredDefaultDeviceName);
}

// The watch stops first so that no device check runs during teardown; the player lets go of the
// processor before the processor is deleted.
StndlPluginHolder::~StndlPluginHolder()
{
    deviceWatch.stopTimer();
    deletePlugin();
    shutDownAudioDevices();
}

// Only later createPlugin calls use the factory, so it has to be set before a holder is
// constructed.
void StndlPluginHolder::setProcessorFactory (std::function<juce::AudioProcessor*()> factory)
{
    processorFactory() = std::move (factory);
}

//==============================================================================
void StndlPluginHolder::createPlugin()
{
    // The processor and its editor know they run in the standalone program from its wrapper type.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The type is set just around the construction and reset afterwards, so processors created
    // later elsewhere are not marked as standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // The new processor is held here while the old one, if any, is taken out of the player.
    std::unique_ptr<juce::AudioProcessor> created (processorFactory() ? processorFactory()() : createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    // The player must never run a processor that is about to be deleted.
    if (processor != nullptr)
        stopPlaying();
    processor = std::move (created);
    processor->disableNonMainBuses();
    // Gives the processor a rate and block size before any device prepares it.
    processor->setRateAndBufferSizeDetails (44100, 512);
    // Output could feed back into the input only when there are both, and only then are the mute
    // controls shown.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StndlPluginHolder::deletePlugin()
{
    stopPlaying();
    processor = nullptr;
}

// The first entry of the channel configuration takes precedence over the bus layout: with {{1,
// 2}}, this returns 1 whatever the bus has.
int StndlPluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                          : channelConfiguration.getReference (0).numIns;
}

int StndlPluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                          : channelConfiguration.getReference (0).numOuts;
}

// The enforcer is added before the device is reloaded, so it hears audioDeviceAboutToStart and
// sizes its arrays. The state is loaded before the player gets the processor.
void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (maxSizeEnforcer.get());
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName);
    reloadPluginState();
    startPlaying();
    deviceWatch.startTimer (checkIntervalMs);
}

// The type and the setup together form the choice that checkAudioDevice compares to tell a user's
// change from its own.
StndlPluginHolder::DeviceChoice StndlPluginHolder::currentDeviceChoice() const
{
    return { deviceManager.getCurrentAudioDeviceType(), deviceManager.getAudioDeviceSetup() };
}

// Three cases: an open device clears any loss. A closed device with channels chosen is closed for
// good and recorded as lost. With no device, a recorded loss counts down to a retry, unless the
// user has chosen something else in the meantime.
void StndlPluginHolder::checkAudioDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->isOpen())
    {
        lostDevice.reset();
        return;
    }

    if (device != nullptr)
    {
        // A device with no channel chosen is left closed on purpose.
        const auto choice = currentDeviceChoice();
        if (choice.setup.inputChannels.isZero() && choice.setup.outputChannels.isZero())
            return;

        // The device manager is not told when a device stops by itself: the selector would go on
        // showing it, with a sample rate of 0 Hz, and nothing would play.
        deviceManager.closeAudioDevice();
        // wanted is the setup from before closing, left is the choice after closing, which the
        // next checks compare against.
        lostDevice = LostDevice { choice.setup, currentDeviceChoice(), retryEveryChecks };
        // Listeners such as SettingsComponent then show the state without a device.
        deviceManager.sendChangeMessage();
        return;
    }

    if (! lostDevice.has_value())
        return;
    // The user chose another type or setup meanwhile, which did not open either: that choice holds.
    if (! (currentDeviceChoice() == lostDevice->left))
    {
        lostDevice.reset();
        deviceManager.sendChangeMessage();
        return;
    }
    // The count is decremented first, so with retryEveryChecks at 4 the retry runs on the fourth
    // check without a device.
    if (--lostDevice->checksUntilRetry <= 0)
        retryLostDevice();
}

// When the retry fails, left is moved to the choice it left behind, so that the next check does
// not take the failed attempt for a user's change.
void StndlPluginHolder::retryLostDevice()
{
    // The type's list of devices is what it found at its last scan, while the device was away.
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    // Not as the user's choice: the settings keep the setup as it was chosen.
    deviceManager.setAudioDeviceSetup (lostDevice->wanted, false);
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        lostDevice.reset();
        deviceManager.sendChangeMessage();
        return;
    }

    lostDevice->left = currentDeviceChoice();
    lostDevice->checksUntilRetry = retryEveryChecks;
}

// Empty while a device is open; otherwise the text depends on whether a device was lost or none
// was ever open.
juce::String StndlPluginHolder::getAudioDeviceNotice() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
        return {};
    if (lostDevice.has_value())
        return "No audio device is open: the device stopped. Sound comes back with it, or choose another in "
               "Audio/MIDI Settings.";
    return "No audio device is open. Start a JACK or PipeWire server or connect a sound card, then choose it in "
           "Audio/MIDI Settings.";
}

// The saved setup is used only when its tag is DEVICESETUP. Otherwise the first JACK type found
// gives a setup built from its default devices, or null when it has no output. Null leaves the
// choice to initialise's own defaults.
std::unique_ptr<juce::XmlElement> StndlPluginHolder::getDeviceSetupToRestore()
{
    if (settings != nullptr)
        if (auto saved = settings->getXmlValue ("audioSetup"); saved != nullptr && saved->hasTagName ("DEVICESETUP"))
            return saved;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;
        const auto output = defaultDeviceName (*type, false);
        if (output.isEmpty())
            return {};
        const auto input = defaultDeviceName (*type, true);
        auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        setup->setAttribute ("deviceType", type->getTypeName());
        setup->setAttribute ("audioOutputDeviceName", output);
        if (input.isNotEmpty())
            setup->setAttribute ("audioInputDeviceName", input);
        return setup;
    }
    return {};
}

// A device named "system" is preferred. An index outside the list gives an empty name from
// StringArray's operator[].
juce::String StndlPluginHolder::defaultDeviceName (const juce::AudioIODeviceType& type, bool input)
{
    const auto names = type.getDeviceNames (input);
    return names.contains ("system") ? juce::String ("system") : names[type.getDefaultDeviceIndex (input)];
}

// Passing true makes the setup the user's choice, so it is saved. An input is opened only when the
// processor has inputs, and nothing is set when both names came back empty.
void StndlPluginHolder::openDefaultDevicesUnlessOneRuns()
{
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
        return;
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;

    // The type's list is what it found at its last scan, perhaps before its server was started.
    type->scanForDevices();
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = defaultDeviceName (*type, false);
    setup.inputDeviceName = getNumInputChannels() > 0 ? defaultDeviceName (*type, true) : juce::String();
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    if (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        deviceManager.setAudioDeviceSetup (setup, true);
}

// The mute is read first so that the device starts with the saved mute already in the atomic.
void StndlPluginHolder::reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    if (settings != nullptr)
    {
        shouldMuteInput = settings->getBoolValue ("shouldMuteInput", true);
        // The listener hears of it later; the device starts below.
        muteInput = (bool) shouldMuteInput.getValue();
    }

    const auto savedState = getDeviceSetupToRestore();
    const auto ins = getNumInputChannels();
    auto outs = getNumOutputChannels();
    // A MIDI effect with no channels gets one output, so that a device opens and its callback
    // drives the processor.
    if (ins == 0 && outs == 0 && processor != nullptr && processor->isMidiEffect())
        outs = 1;

    deviceManager.initialise (enableAudioInput ? ins : 0, outs, savedState.get(), true, preferredDefaultDeviceName,
                              nullptr);

    // With no device of any type JUCE leaves the type unset, and the audio settings would offer
    // an empty list instead of the (empty) devices of a type the user can pick from.
    if (deviceManager.getCurrentAudioDeviceType().isEmpty())
        if (const auto& types = deviceManager.getAvailableDeviceTypes(); ! types.isEmpty())
            deviceManager.setCurrentAudioDeviceType (types.getFirst()->getTypeName(), false);
}

// Does nothing without settings; the device's XML and the mute flag are stored under fixed keys.
void StndlPluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    const auto state = deviceManager.createStateXml();
    settings->setValue ("audioSetup", state.get());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void StndlPluginHolder::shutDownAudioDevices()
{
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (maxSizeEnforcer.get());
}

// The state is stored as JUCE's base64 text, size, a dot, then the body, which decodeState checks
// on the way back.
void StndlPluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    if (const auto data = decodeState (settings->getValue ("filterState")))
        processor->setStateInformation (data->getData(), (int) data->getSize());
}

// Worked example: size 4 is 32 bits, so the body has to be (32 + 5) / 6 = 6 characters. The limit
// of nine digits keeps the size well within int64 before it is compared to the 16 MiB cap.
std::optional<juce::MemoryBlock> StndlPluginHolder::decodeState (const juce::String& text)
{
    // JUCE's decoder skips stray characters, zero-fills what is missing and allocates whatever size
    // the prefix claims, so the form is checked first. A processor state is a few kilobytes.
    static constexpr juce::int64 maxStateBytes = 16 * 1024 * 1024;
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return {};
    const auto size = text.substring (0, dot).getLargeIntValue();
    const auto body = text.substring (dot + 1);
    if (size <= 0 || size > maxStateBytes || body.length() != (size * 8 + 5) / 6
        || ! body.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return {};

    juce::MemoryBlock block;
    // The whole text, prefix included, goes to the decoder, which reads the size from that prefix
    // itself.
    block.fromBase64Encoding (text);
    return block;
}

void StndlPluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void StndlPluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//==============================================================================
void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                          float* const* outputChannelData, int numOutputChannels,
                                                          int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    // JUCE's player prepares the processor only for a running device with a block size; it would
    // run it unprepared otherwise.
    if (! deviceHasBlockSize.load())
    {
        // Each output channel is cleared, because the device would otherwise play whatever its
        // buffers held.
        for (int c = 0; c < numOutputChannels; ++c)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
        return;
    }

    // emptyBuffer has as many channels as there are active inputs, and each is as long as the
    // device's block. The enforcer passes at most that many inputs and, since the block size is
    // above 0 here, pieces no longer than that block, so the silent channels always cover the
    // call.
    if (muteInput.load())
    {
        emptyBuffer.clear();
        inputChannelData = emptyBuffer.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // jmax keeps a negative block size reported by a device from reaching setSize.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         juce::jmax (0, device->getCurrentBufferSizeSamples()));
    emptyBuffer.clear();
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
    // Set last, so the callback hands audio to the player only once the player has been prepared
    // for this device.
    deviceHasBlockSize = device->getCurrentBufferSizeSamples() > 0 && device->getCurrentSampleRate() > 0;
}

void StndlPluginHolder::audioDeviceStopped()
{
    // Cleared first, so the callback stops using the player before the player is torn down.
    deviceHasBlockSize = false;
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

// Runs on the message thread and copies the toggle into the atomic that the audio callback reads.
void StndlPluginHolder::valueChanged (juce::Value& value)
{
    muteInput = (bool) value.getValue();
}

//==============================================================================
StndlPluginHolder::CallbackMaxSizeEnforcer::CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerToUse)
    : inner (innerToUse)
{
}

// Worked example: with maximumSize 256 and a call of 600 samples, the inner callback gets pieces
// of 256, 256 and 88. The pointer arrays sized at start are reused, so nothing is allocated on the
// audio thread.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Only the channels announced at the start are passed on; the device's other outputs stay silent.
    const auto numIns = juce::jmin (numInputChannels, (int) storedInputChannels.size());
    const auto numOuts = juce::jmin (numOutputChannels, (int) storedOutputChannels.size());
    for (auto c = numOuts; c < numOutputChannels; ++c)
        juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    for (int position = 0; position < numSamples;)
    {
        // A device that announced no size (or a call before the start) gets its block in one piece
        // rather than an endless loop of empty pieces.
        const auto length = maximumSize > 0 ? juce::jmin (maximumSize, numSamples - position) : numSamples - position;
        for (int c = 0; c < numIns; ++c)
            storedInputChannels[(size_t) c] = inputChannelData[c] + position;
        for (int c = 0; c < numOuts; ++c)
            storedOutputChannels[(size_t) c] = outputChannelData[c] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns, storedOutputChannels.data(), numOuts,
                                                length, context);
        position += length;
    }
}

// The block size announced here becomes the cap on each piece, and the pointer arrays get one slot
// per active channel.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maximumSize = device->getCurrentBufferSizeSamples();
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
void StndlPluginHolder::showAudioSettingsDialog (juce::Component* parent)
{
    // Limits for the selector come from the first channel configuration entry and are overridden
    // by the default layout of the main bus when the processor has one.
    int maxIns = 0, maxOuts = 0;
    if (! channelConfiguration.isEmpty())
    {
        maxIns = juce::jmax (0, (int) channelConfiguration.getReference (0).numIns);
        maxOuts = juce::jmax (0, (int) channelConfiguration.getReference (0).numOuts);
    }
    if (auto* bus = processor->getBus (true, 0))
        maxIns = juce::jmax (0, bus->getDefaultLayout().size());
    if (auto* bus = processor->getBus (false, 0))
        maxOuts = juce::jmax (0, bus->getDefaultLayout().size());

    auto* content = new SettingsComponent (*this, deviceManager, maxIns, maxOuts);
    // The width is fixed at 500; setToRecommendedSize then derives the height from the selector
    // plus the extra rows.
    content->setSize (500, 550);
    content->setToRecommendedSize();
    FullClientDialog::show (parent, "Audio setup", content, true, true, 0.25f);
}

StndlPluginHolder::SettingsComponent::SettingsComponent (StndlPluginHolder& holder, juce::AudioDeviceManager& manager,
                                                         int maxAudioInputChannels, int maxAudioOutputChannels)
    : owner (holder),
      deviceManager (manager),
      deviceSelector (manager, 0, maxAudioInputChannels, 0, maxAudioOutputChannels, false,
                      holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      shouldMuteLabel ("feedback_mute", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input"),
      noDeviceNotice ({}, "No audio device is open. Start a JACK or PipeWire server or connect a sound card, "
                          "then choose the device below.")
{
    setOpaque (true);
    shouldMuteButton.setClickingTogglesState (true);
    // The button shares the holder's Value, so a click reaches valueChanged and the audio thread's
    // mute flag.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);
    if (hasFeedbackControls())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }

    // A type chosen without devices of its own (never opened, or its server started since) takes
    // the default ones, as on a first start, rather than none.
    if (auto* types = findDeviceTypeChooser())
        types->onChange = [this, chosen = types->onChange] {
            if (chosen != nullptr)
                chosen();
            owner.openDefaultDevicesUnlessOneRuns();
        };

    noDeviceNotice.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (noDeviceNotice);
    showDeviceState();
    deviceManager.addChangeListener (this);

    // Lays the content out once more from the message loop; the weak reference skips this when the
    // component has already been deleted.
    juce::MessageManager::callAsync ([self = juce::WeakReference<SettingsComponent> (this)] {
        if (self != nullptr)
            self->resized();
    });
}

StndlPluginHolder::SettingsComponent::~SettingsComponent()
{
    deviceManager.removeChangeListener (this);
}

bool StndlPluginHolder::SettingsComponent::hasFeedbackControls() const
{
    return owner.processorHasPotentialFeedbackLoop;
}

// Worked example: with an item height of 24, the feedback row adds 36 and the notice adds 60.
int StndlPluginHolder::SettingsComponent::getExtraHeight() const
{
    const auto h = deviceSelector.getItemHeight();
    return (hasFeedbackControls() ? h + h / 2 : 0) + (noDeviceNotice.isVisible() ? 2 * h + h / 2 : 0);
}

void StndlPluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->windowColour);
}

// Draws a meter at level 0 over the place of the meter that showDeviceState hid, so the layout
// looks the same without a device.
void StndlPluginHolder::SettingsComponent::paintOverChildren (juce::Graphics& g)
{
    // In the hidden meter's place, as it looks with a device that brings silence.
    auto* meter = findInputLevelMeter();
    if (meter == nullptr || meter->isVisible())
        return;
    const auto area = getLocalArea (meter->getParentComponent(), meter->getBounds());
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());
    g.reduceClipRegion (area.withZeroOrigin());
    getLookAndFeel().drawLevelMeter (g, area.getWidth(), area.getHeight(), 0.0f);
}

// Searches depth first under the selector for a child whose runtime type name contains
// "InputLevelMeter"; null when none matches.
juce::Component* StndlPluginHolder::SettingsComponent::findInputLevelMeter() const
{
    using Finder = std::function<juce::Component* (const juce::Component&)>;
    const Finder find = [&find] (const juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (juce::String (typeid (*child).name()).contains ("InputLevelMeter"))
                return child;
            if (auto* found = find (*child))
                return found;
        }
        return nullptr;
    };
    return find (deviceSelector);
}

// The type chooser is recognised as the direct child combo whose items match the available types
// in count and first name; null when there are no types.
juce::ComboBox* StndlPluginHolder::SettingsComponent::findDeviceTypeChooser() const
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (auto* child : deviceSelector.getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child);
            combo != nullptr && ! types.isEmpty() && combo->getNumItems() == types.size()
            && combo->getItemText (0) == types.getFirst()->getTypeName())
            return combo;
    return nullptr;
}

// Only changes are applied: the meter is hidden while no device exists, and showing or hiding the
// notice resizes the component and lays it out again.
void StndlPluginHolder::SettingsComponent::showDeviceState()
{
    const auto missing = deviceManager.getCurrentAudioDevice() == nullptr;
    if (auto* meter = findInputLevelMeter(); meter != nullptr && meter->isVisible() == missing)
    {
        meter->setVisible (! missing);
        repaint();
    }

    if (missing != noDeviceNotice.isVisible())
    {
        noDeviceNotice.setVisible (missing);
        setToRecommendedSize();
        resized();
    }
}

void StndlPluginHolder::SettingsComponent::resized()
{
    // Setting the selector's bounds calls childBoundsChanged, which would resize again; the flag
    // stops that loop while this runs.
    const juce::ScopedValueSetter<bool> resizing (isResizing, true);
    auto r = getLocalBounds();
    const auto h = deviceSelector.getItemHeight();

    if (noDeviceNotice.isVisible())
        noDeviceNotice.setBounds (r.removeFromTop (2 * h + h / 2).withTrimmedTop (h / 2).reduced (h / 2, 0));

    if (hasFeedbackControls())
    {
        const auto row = r.removeFromTop (h + h / 2);
        // The button starts at 35% of the width and is 60% wide, leaving room on its left for the
        // attached label.
        shouldMuteButton.setBounds ((int) ((float) getWidth() * 0.35f), row.getY() + h / 2,
                                    (int) ((float) getWidth() * 0.6f), h);
    }

    deviceSelector.setBounds (r);
}

void StndlPluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    // Follows the selector's own changes in height, for example when it shows more rows for
    // another device type.
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void StndlPluginHolder::SettingsComponent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + getExtraHeight());
}

// The device manager broadcasts on device changes, and on losses and recoveries found by
// checkAudioDevice.
void StndlPluginHolder::SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showDeviceState();
}

} // namespace cmn
