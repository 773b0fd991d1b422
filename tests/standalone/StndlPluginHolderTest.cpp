/*
 * Exercises StndlPluginHolder against the scripted test devices and a RecordingProcessor, with no
 * real audio hardware. Each test creates a RecordingProcessorScope before its holder, so the
 * holder's factory builds a RecordingProcessor. It then opens a TestDevice through openTestDevice
 * and calls TestDevice::process, which runs the holder's device callback synchronously on the test
 * thread. The results are read back from the recorded blocks, the output buffers and the shared
 * PropertySet. Changes that reach the holder through Value listeners or timers only show after the
 * message loop has been pumped, by pump, setMuted or waitFor. Device loss is staged with
 * DevicesAway, which keeps every test device unopenable until it is destroyed.
 */
#include "StandaloneTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/SamePicture.h"

#include <thread>

using cmn::StndlPluginHolder;
using namespace standalone_test;

namespace
{
/** A device input whose samples count up, so that a block's first sample tells where it starts. */
juce::AudioBuffer<float> rampInput (int numSamples)
{
    // Sample i of both channels holds i + 1, so the first sample of a block starting at offset o
    // is o + 1 and is never 0. A muted, zeroed input therefore cannot be mistaken for the start of
    // the ramp.
    juce::AudioBuffer<float> input (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (c, i, (float) (i + 1));
    return input;
}

// Settings may be null, as several tests pass; the plugin name and the list of channel
// configurations are left empty.
std::unique_ptr<StndlPluginHolder> makeHolder (juce::PropertySet* settings)
{
    return std::make_unique<StndlPluginHolder> (settings, juce::String(), juce::Array<StndlPluginHolder::PluginInOuts>());
}

void setMuted (StndlPluginHolder& holder, bool muted)
{
    // Assigning the Value only requests the change; the holder's atomic muteInput follows once its
    // listener has run on the message thread.
    holder.shouldMuteInput = muted;
    // Value listeners hear of the change on the message thread.
    pump (20);
}
} // namespace

TEST (StndlPluginHolder, ADeviceBlockLongerThanItsBufferReachesTheProcessorInPieces)
{
    // The scope must exist before the holder is made, or the holder's factory would not build a
    // RecordingProcessor and recorder() would fail its dynamic_cast.
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    auto* device = openTestDevice (*holder, 512);
    ASSERT_NE (device, nullptr);
    // With the input unmuted, firstInputSample shows which part of the ramp each piece received.
    setMuted (*holder, false);

    auto& blocks = recorder (*holder).blocks;
    // Drops any blocks recorded while the device was being opened, so only the blocks from the
    // process call below are counted.
    blocks.clear();
    // 1500 samples against a reported buffer of 512 gives two full pieces and a remainder of 1500
    // - 1024 = 476.
    const auto input = rampInput (1500);
    juce::AudioBuffer<float> output (2, 1500);
    device->process (input, output);

    ASSERT_EQ (blocks.size(), 3u);
    const int expectedSizes[] = { 512, 512, 476 }, offsets[] = { 0, 512, 1024 };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (blocks[i].numSamples, expectedSizes[i]);
        // The processor works in place on the device's outputs, and its input is the device's
        // input from the same position.
        EXPECT_EQ (blocks[i].channel0, output.getReadPointer (0) + offsets[i]);
        // With the ramp input this is 1, 513 and 1025 for the three pieces.
        EXPECT_EQ (blocks[i].firstInputSample, input.getSample (0, offsets[i]));
    }
    // Channel 1 holding only outputValue over all 1500 samples shows that every piece was written
    // and no gap was left between them.
    EXPECT_EQ (output.findMinMax (1, 0, 1500), juce::Range<float> (RecordingProcessor::outputValue,
                                                                   RecordingProcessor::outputValue));
}

TEST (StndlPluginHolder, MutedInputIsSilentWhileTheOutputPlays)
{
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    auto* device = openTestDevice (*holder, 512);
    ASSERT_NE (device, nullptr);
    // Muting is on unless the settings say otherwise.
    ASSERT_TRUE (holder->muteInput.load());

    auto& blocks = recorder (*holder).blocks;
    const auto input = rampInput (512);
    juce::AudioBuffer<float> output (2, 512);
    for (const auto muted : { true, false, true })
    {
        SCOPED_TRACE (muted);
        setMuted (*holder, muted);
        blocks.clear();
        output.clear();
        device->process (input, output);
        ASSERT_EQ (blocks.size(), 1u);
        // Unmuted, the peak is the ramp's last sample, 512; muted, the processor must see nothing
        // but zeros.
        EXPECT_EQ (blocks[0].peakInput, muted ? 0.0f : 512.0f);
        // The processor still runs and writes outputValue while the input is muted, so muting
        // never silences the output.
        EXPECT_EQ (output.findMinMax (0, 0, 512).getStart(), RecordingProcessor::outputValue);
    }
}

namespace
{
// Records each callback it receives, so a test can see whether CallbackMaxSizeEnforcer passed the
// caller's channel counts, sample count and buffer pointers on unchanged.
struct CallRecorder : juce::AudioIODeviceCallback
{
    struct Call
    {
        int ins, outs, numSamples;
        const float* input0;
        float* output0;
    };
    void audioDeviceIOCallbackWithContext (const float* const* in, int ins, float* const* out, int outs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        calls.push_back ({ ins, outs, numSamples, ins > 0 ? in[0] : nullptr, outs > 0 ? out[0] : nullptr });
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    std::vector<Call> calls;
};
} // namespace

TEST (StndlPluginHolder, ADeviceThatAnnouncesNoBufferSizeHasItsBlocksPassedWhole)
{
    // Splitting by a size of 0 or less would never end on the audio thread.
    for (const auto reportedSize : { 0, -1 })
    {
        SCOPED_TRACE (reportedSize);
        TestDevice device ("Test device A", reportedSize);
        // The channel masks 3 select channels 0 and 1 each way.
        device.open (3, 3, 48000.0, reportedSize);
        CallRecorder inner;
        StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
        // Hands the enforcer the device whose reported buffer size is 0 or -1 before any audio
        // arrives.
        enforcer.audioDeviceAboutToStart (&device);

        const auto input = rampInput (1500);
        juce::AudioBuffer<float> output (2, 1500);
        enforcer.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, output.getArrayOfWritePointers(), 2,
                                                   1500, {});
        // A single call carrying the caller's own pointers means the block was neither split nor
        // copied.
        ASSERT_EQ (inner.calls.size(), 1u);
        EXPECT_EQ (inner.calls[0].numSamples, 1500);
        EXPECT_EQ (inner.calls[0].ins, 2);
        EXPECT_EQ (inner.calls[0].input0, input.getReadPointer (0));
        EXPECT_EQ (inner.calls[0].output0, output.getWritePointer (0));
    }
}

TEST (StndlPluginHolder, AProcessorThatCannotBePreparedIsNotRunAndTheOutputStaysSilent)
{
    for (const auto reportedSize : { 0, -1 })
    {
        SCOPED_TRACE (reportedSize);
        RecordingProcessorScope scope;
        auto holder = makeHolder (nullptr);
        auto* device = openTestDevice (*holder, reportedSize);
        ASSERT_NE (device, nullptr);
        setMuted (*holder, false);

        auto& blocks = recorder (*holder).blocks;
        blocks.clear();
        // The output starts as a ramp rather than as silence, so a zero magnitude proves the
        // holder cleared it.
        auto output = rampInput (700);
        device->process (rampInput (700), output);
        EXPECT_TRUE (blocks.empty());
        EXPECT_EQ (output.getMagnitude (0, 700), 0.0f);
    }
}

// The enforcer is used here without audioDeviceAboutToStart ever having been called on it.
TEST (StndlPluginHolder, ACallbackBeforeTheDeviceStartedPassesNoChannelsAndSilencesTheOutputs)
{
    CallRecorder inner;
    StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    auto output = rampInput (300);
    const auto input = rampInput (300);
    // The output starts as a ramp, so the zero magnitude checked below shows that the enforcer
    // silenced it.
    enforcer.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, output.getArrayOfWritePointers(), 2,
                                               300, {});
    ASSERT_EQ (inner.calls.size(), 1u);
    EXPECT_EQ (inner.calls[0].ins, 0);
    EXPECT_EQ (inner.calls[0].outs, 0);
    // The inner callback still gets the full sample count, but with no channels to read or write.
    EXPECT_EQ (inner.calls[0].numSamples, 300);
    EXPECT_EQ (output.getMagnitude (0, 300), 0.0f);
}

TEST (StndlPluginHolder, StateMutingAndDeviceSurviveARestart)
{
    RecordingProcessorScope scope;
    juce::PropertySet settings;
    // The saved setup names device B, so the holder must follow the settings rather than fall back
    // to the default, device A.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "Test");
    setup.setAttribute ("audioOutputDeviceName", "Test device B");
    setup.setAttribute ("audioInputDeviceName", "Test device B");
    settings.setValue ("audioSetup", &setup);

    {
        auto holder = makeHolder (&settings);
        auto* device = openTestDevice (*holder);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Test device B");
        // 11 is the length of "state bytes", with no terminating zero.
        recorder (*holder).state.replaceAll ("state bytes", 11);
        holder->savePluginState();
        setMuted (*holder, false);
    }
    // Read after the first holder has been destroyed at the end of the block above, so the muting
    // flag and the device setup must already be in the shared settings.
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "0");
    const auto saved = settings.getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "Test");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Test device B");

    // The second holder reads the same PropertySet, and its processor state is restored in the
    // constructor, before any device is opened.
    auto holder = makeHolder (&settings);
    EXPECT_EQ (recorder (*holder).state, juce::MemoryBlock ("state bytes", 11));
    EXPECT_FALSE (holder->muteInput.load());
    auto* device = openTestDevice (*holder);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Test device B");
}

TEST (StndlPluginHolder, AFirstStartMutesTheInputAndOpensTheDefaultDeviceWithTwoChannelsEachWay)
{
    RecordingProcessorScope scope;
    juce::PropertySet settings;
    auto holder = makeHolder (&settings);
    auto* device = openTestDevice (*holder);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Test device A");
    // The default setup opens exactly two input channels and two output channels.
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (holder->muteInput.load());
    EXPECT_TRUE ((bool) holder->shouldMuteInput.getValue());
}

TEST (StndlPluginHolder, ASavedDeviceSetupWithAForeignRootIsIgnored)
{
    struct Case
    {
        const char* text;
        const char* expectedDevice;
    };
    // Only a root element named DEVICESETUP is taken as a saved setup; another root name or text
    // that does not parse falls back to device A.
    const Case cases[] = {
        { "<DEVICESETUP deviceType=\"Test\" audioOutputDeviceName=\"Test device B\"/>", "Test device B" },
        { "<SETUP deviceType=\"Test\" audioOutputDeviceName=\"Test device B\"/>", "Test device A" },
        { "not xml at all", "Test device A" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        RecordingProcessorScope scope;
        juce::PropertySet settings;
        settings.setValue ("audioSetup", c.text);
        auto holder = makeHolder (&settings);
        auto* device = openTestDevice (*holder);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.expectedDevice);
    }
}

TEST (StndlPluginHolder, AStoredStateThatIsNotExactlyJucesBase64IsIgnored)
{
    juce::MemoryBlock state ("a processor state", 17);
    // JUCE writes this as the byte count, a dot, then JUCE's own base-64 text.
    const auto valid = state.toBase64Encoding();
    ASSERT_EQ (StndlPluginHolder::decodeState (valid), state);

    // Each entry breaks one part of that form: an empty string, no dot, a count alone, a zero
    // count, a signed count, a count above the largest int, text cut short by one character, a
    // trailing extra character, a foreign character, a space, and a count of 18 that disagrees
    // with the 17 bytes encoded.
    const juce::String damaged[] = {
        "",
        "garbage",
        "17",
        "0.",
        "-17." + valid.fromFirstOccurrenceOf (".", false, false),
        "+17." + valid.fromFirstOccurrenceOf (".", false, false),
        "4000000000." + valid.fromFirstOccurrenceOf (".", false, false),
        valid.dropLastCharacters (1),
        valid + "A",
        valid.replaceSection (6, 1, "!"),
        valid.replaceSection (6, 1, " "),
        "18." + valid.fromFirstOccurrenceOf (".", false, false),
    };
    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (StndlPluginHolder::decodeState (text).has_value());

        // Each damaged text is also stored under filterState, where it must leave the new holder's
        // processor state empty rather than partly restored.
        RecordingProcessorScope scope;
        juce::PropertySet settings;
        settings.setValue ("filterState", text);
        auto holder = makeHolder (&settings);
        EXPECT_TRUE (recorder (*holder).state.isEmpty());
    }
}

TEST (StndlPluginHolder, TheSettingsDialogOffersTheMutingToggleOnlyWhenTheProcessorHasInputs)
{
    for (const auto withInputs : { true, false })
    {
        SCOPED_TRACE (withInputs);
        RecordingProcessorScope scope (withInputs);
        auto holder = makeHolder (nullptr);
        ASSERT_NE (openTestDevice (*holder), nullptr);
        // The holder treats only a processor with inputs as one that could feed its output back
        // into its input.
        EXPECT_EQ (holder->processorHasPotentialFeedbackLoop, withInputs);

        // The selector is given 2 input channels, or none when the processor has no inputs.
        StndlPluginHolder::SettingsComponent content (*holder, holder->deviceManager, withInputs ? 2 : 0, 2);
        content.setSize (500, 550);
        // Keeps the width of 500 and takes the height from the device selector plus the muting
        // row.
        content.setToRecommendedSize();
        pump();

        EXPECT_EQ (content.getMuteButton().isVisible(), withInputs);
        EXPECT_EQ (content.getMuteLabel().isVisible(), withInputs);
        EXPECT_EQ (content.getMuteLabel().getName(), "feedback_mute");
        EXPECT_FALSE (content.getNoDeviceNotice().isVisible());
        EXPECT_EQ (content.getWidth(), 500);
        const auto h = content.getDeviceSelector().getItemHeight();
        // The muting row takes h plus h / 2, so with an item height of 24 the dialog is 36 pixels
        // taller than the selector and the selector starts at y = 36.
        EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight() + (withInputs ? h + h / 2 : 0));
        EXPECT_EQ (content.getDeviceSelector().getY(), withInputs ? h + h / 2 : 0);

        if (withInputs)
        {
            // The toggle is the muting switch itself.
            EXPECT_EQ (content.getMuteButton().getBounds(), juce::Rectangle<int> (175, h / 2, 300, h));
            // Muting starts on, so a single click must turn muteInput off once the message loop
            // has run.
            content.getMuteButton().triggerClick();
            pump();
            EXPECT_FALSE (holder->muteInput.load());
        }
    }
}

TEST (StndlPluginHolder, TheSettingsDialogSaysWhenNoAudioDeviceIsOpen)
{
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    // Even with no device anywhere, the selector offers the devices of a type.
    EXPECT_TRUE (holder->deviceManager.getCurrentAudioDeviceType().isNotEmpty());
    // Leaves a device type chosen but no device open.
    holder->deviceManager.closeAudioDevice();
    StndlPluginHolder::SettingsComponent content (*holder, holder->deviceManager, 2, 2);
    content.setSize (500, 550);
    content.setToRecommendedSize();
    pump();
    EXPECT_TRUE (content.getNoDeviceNotice().isVisible());
    EXPECT_TRUE (content.getNoDeviceNotice().getText().contains ("JACK"));
    // The notice sits above the muting toggle and does not overlap it.
    EXPECT_LE (content.getNoDeviceNotice().getBottom(), content.getMuteButton().getY());

    // Opening a device takes the notice away.
    ASSERT_NE (openTestDevice (*holder), nullptr);
    pump();
    EXPECT_FALSE (content.getNoDeviceNotice().isVisible());
    const auto h = content.getDeviceSelector().getItemHeight();
    // Once the notice is gone, the height falls back to the selector plus the muting row alone.
    EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight() + h + h / 2);
}

TEST (StndlPluginHolder, ADeviceThatGoesAwayIsShownAsClosedAndItsSetupIsTriedUntilItIsBack)
{
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    // Separate inputs and outputs give the setup an input device name of its own, so reopening can
    // be checked for both names.
    ASSERT_NE (openTestDevice (*holder, 512, true), nullptr);
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    // Remembered so that the reopened device can be compared with what the user had chosen.
    const auto chosen = holder->deviceManager.getAudioDeviceSetup();
    ASSERT_EQ (chosen.inputDeviceName, "Test device A");
    StndlPluginHolder::SettingsComponent content (*holder, holder->deviceManager, 2, 2);
    content.setSize (500, 550);
    pump();
    ASSERT_FALSE (content.getNoDeviceNotice().isVisible());
    EXPECT_TRUE (holder->getAudioDeviceNotice().isEmpty());

    {
        // The device is closed from another thread, and every createDevice returns null until this
        // object goes at the end of the block.
        const DevicesAway away (*device);
        EXPECT_TRUE (waitFor ([&] { return content.getNoDeviceNotice().isVisible(); }));
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (holder->getAudioDeviceNotice().contains ("the device stopped"));

        // Tried again and again while it is away, each failure leaving the device manager without
        // the device names.
        const auto before = TestDeviceType::attempts.load();
        // Three attempts within waitFor's 20 s show that the holder keeps retrying rather than
        // trying once.
        EXPECT_TRUE (waitFor ([&] { return TestDeviceType::attempts.load() >= before + 3; }))
            << "tried " << TestDeviceType::attempts.load() - before << " times";
    }

    // Back, with input and output as chosen.
    EXPECT_TRUE (waitFor ([&] { return ! content.getNoDeviceNotice().isVisible(); }));
    auto* reopened = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (reopened, nullptr);
    // The reopened device must also be started again, not just opened.
    EXPECT_TRUE (reopened->isPlaying());
    const auto setup = holder->deviceManager.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, chosen.outputDeviceName);
    EXPECT_EQ (setup.inputDeviceName, chosen.inputDeviceName);
    // The reopened device keeps the chosen channel masks, not just the chosen device names.
    EXPECT_EQ (setup.inputChannels, chosen.inputChannels);
    EXPECT_EQ (setup.outputChannels, chosen.outputChannels);
    EXPECT_TRUE (holder->getAudioDeviceNotice().isEmpty());
}

TEST (StndlPluginHolder, ADeviceChosenWhileTheLostOneIsAwayIsKept)
{
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    ASSERT_NE (openTestDevice (*holder), nullptr);
    // Milliseconds that two retries took, measured while the lost device is away.
    int twoTries = 0;
    {
        const DevicesAway away (*holder->deviceManager.getCurrentAudioDevice());
        ASSERT_TRUE (waitFor ([&] { return holder->deviceManager.getCurrentAudioDevice() == nullptr; }));
        // Two tries tell how long the waits below must be to see two more.
        const auto start = juce::Time::getMillisecondCounter();
        const auto first = TestDeviceType::attempts.load();
        ASSERT_TRUE (waitFor ([&] { return TestDeviceType::attempts.load() >= first + 2; }));
        // The elapsed time is used to size the waits below, so they fit the holder's actual retry
        // pace on this machine.
        twoTries = (int) (juce::Time::getMillisecondCounter() - start);

        // The user picks another type, whose server is not running either.
        holder->deviceManager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
        const auto before = TestDeviceType::attempts.load();
        // Twice the time that two tries took would show at least two more attempts if the holder
        // were still retrying the lost device.
        pump (2 * twoTries);
        EXPECT_EQ (TestDeviceType::attempts.load(), before) << "the lost device is still tried";
        EXPECT_FALSE (holder->getAudioDeviceNotice().contains ("stopped"));
    }
    // Nothing reopens the lost one behind the user's back.
    pump (2 * twoTries);
    // The test devices are back by now, yet the device manager stays on the type the user picked,
    // with no device open.
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "JACK");
}

TEST (StndlPluginHolder, TheSettingsInputMeterFallsToSilenceWhenTheDeviceGoesAway)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    RecordingProcessorScope scope;
    auto holder = makeHolder (nullptr);
    auto* device = openTestDevice (*holder, 512, true);
    ASSERT_NE (device, nullptr);
    // On screen: the meter reads the level only while it shows.
    StndlPluginHolder::SettingsComponent content (*holder, holder->deviceManager, 2, 2);
    content.setSize (500, 550);
    // Put on the desktop and made visible, since the meter reads the level only while it is
    // showing.
    content.addToDesktop (0);
    content.setVisible (true);
    pump();
    ASSERT_NE (content.findInputLevelMeter(), nullptr);

    // Waits 300 ms for the meter to repaint, then takes a snapshot of just the meter's area,
    // converted into the content's coordinates.
    const auto meterPicture = [&] {
        pump (300);
        auto* meter = content.findInputLevelMeter();
        return content.createComponentSnapshot (content.getLocalArea (meter->getParentComponent(), meter->getBounds()));
    };
    // Sends the given number of 512-sample blocks, with every sample of both input channels set to
    // the given level.
    const auto play = [&] (float level, int blocks) {
        juce::AudioBuffer<float> input (2, 512), output (2, 512);
        input.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), level, 512);
        for (int i = 0; i < blocks; ++i)
            device->process (input, output);
    };
    using test_support::samePicture;

    // Long enough for JUCE's meter to decay from full scale to nothing.
    play (0.0f, 400);
    const auto silent = meterPicture();
    // Four blocks at 0.8 are enough to move the meter away from the silent picture.
    play (0.8f, 4);
    ASSERT_FALSE (samePicture (meterPicture(), silent)) << "the meter does not show the input";

    const DevicesAway away (*device);
    ASSERT_TRUE (waitFor ([&] { return content.getNoDeviceNotice().isVisible(); }));
    // After the device has gone, the meter must show the silent picture again rather than keep the
    // last level it read.
    EXPECT_TRUE (samePicture (meterPicture(), silent)) << "the meter keeps the last level";
    content.removeFromDesktop();
}

TEST (StndlPluginHolder, ChoosingJackInTheSettingsTakesItsSystemPortsAsOnAFirstStart)
{
    if (! juce::File ("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2)";
    RecordingProcessorScope scope;
    // The program starts while no server runs; the user starts one, then chooses it.
    auto holder = makeHolder (nullptr);
    ASSERT_NE (holder->deviceManager.getCurrentAudioDeviceType(), "JACK");
    // A server name made unique by the process id, so the test never attaches to a JACK server
    // already running on the machine.
    const auto server = "fr-holder-" + std::to_string (getpid());
    setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    // The first -r runs jackd without realtime scheduling; after -d dummy, -r and -p set the dummy
    // driver's sample rate and period.
    const auto jackd = test_support::startProgram (
        { "/bin/sh", "-c", "exec /usr/bin/jackd -n " + server + " -r -d dummy -r 48000 -p 256 >/dev/null 2>&1" });
    ASSERT_GT (jackd, 0);
    // An empty shared_ptr with a custom deleter acts as a scope guard: the server is killed and
    // reaped on every way out of the test, including a failed ASSERT.
    const auto stopServer = std::shared_ptr<void> (nullptr, [jackd] (void*) {
        kill (jackd, SIGTERM);
        waitpid (jackd, nullptr, 0);
    });
    // A JACK device type of its own polls until the new server offers its "system" ports, so the
    // holder is only asked once the server is up.
    const std::unique_ptr<juce::AudioIODeviceType> probe (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_TRUE (waitFor ([&] {
        probe->scanForDevices();
        return probe->getDeviceNames (false).contains ("system");
    }));

    StndlPluginHolder::SettingsComponent content (*holder, holder->deviceManager, 2, 2);
    content.setSize (500, 550);
    pump();
    auto* types = content.findDeviceTypeChooser();
    ASSERT_NE (types, nullptr);
    // Picks the named type in the type chooser with a synchronous notification, then returns
    // whether the device manager actually switched to it.
    const auto choose = [&] (const juce::String& type) {
        for (int i = 0; i < types->getNumItems(); ++i)
            if (types->getItemText (i) == type)
                types->setSelectedItemIndex (i, juce::sendNotificationSync);
        pump();
        return holder->deviceManager.getCurrentAudioDeviceType() == type;
    };
    // What the selector's device lists show.
    const auto shown = [&] {
        juce::StringArray texts;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (auto* combo = dynamic_cast<juce::ComboBox*> (child); combo != nullptr && combo != types)
                    texts.add (combo->getText());
                collect (*child);
            }
        };
        collect (content.getDeviceSelector());
        return texts;
    };

    // Chosen once, then again after another type.
    for (const auto* path : { "JACK", "ALSA then JACK" })
    {
        SCOPED_TRACE (path);
        // The second pass goes through ALSA first, so JACK chosen after another type must still
        // pick the system ports.
        if (juce::String (path).startsWith ("ALSA"))
        {
            ASSERT_TRUE (choose ("ALSA"));
        }
        ASSERT_TRUE (choose ("JACK"));
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (device->isOpen());
        const auto setup = holder->deviceManager.getAudioDeviceSetup();
        EXPECT_EQ (setup.outputDeviceName, "system");
        EXPECT_EQ (setup.inputDeviceName, "system");
        EXPECT_EQ (setup.outputChannels.countNumberOfSetBits(), 2);
        EXPECT_EQ (setup.inputChannels.countNumberOfSetBits(), 2);
        // No device list may show the none entry; it must name a JACK device instead.
        EXPECT_FALSE (shown().contains ("<< none >>")) << shown().joinIntoString (", ");
        EXPECT_TRUE (shown().contains ("system")) << shown().joinIntoString (", ");
    }
}
