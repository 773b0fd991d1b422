#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace cmn
{

/** The standalone program's audio host: creates the processor, opens the audio device and runs
    the processor on it, keeps the processor's state and the device setup in the program's
    settings, and feeds the processor silence instead of the audio input while input muting is on,
    so that speakers and microphone cannot make a feedback loop. */
class StndlPluginHolder : public juce::AudioIODeviceCallback,
                          public juce::Value::Listener
{
public:
    /** Preferred numbers of input and output channels. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** Settings may be null: then nothing is stored or restored. */
    StndlPluginHolder (juce::PropertySet* settings, const juce::String& preferredDefaultDeviceName,
                       const juce::Array<PluginInOuts>& channels);
    ~StndlPluginHolder() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    void valueChanged (juce::Value& value) override;

    //==============================================================================
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void saveAudioDeviceState();
    void shutDownAudioDevices();
    void savePluginState();
    void reloadPluginState();
    void startPlaying();
    void stopPlaying();

    /** What the main window says while no audio device runs: why nothing plays and what to do;
        empty while one runs. The device manager's change messages tell when it changes. */
    juce::String getAudioDeviceNotice() const;

    /** Unless a device runs, opens the current type's default devices (a JACK server's "system"
        ports), found by a new scan, as the user's choice. */
    void openDefaultDevicesUnlessOneRuns();

    /** The device a type offers by default: a JACK server's "system" ports, else its default. */
    static juce::String defaultDeviceName (const juce::AudioIODeviceType& type, bool input);

    /** Shows the "Audio setup" dialog over the editor (the parent). */
    void showAudioSettingsDialog (juce::Component* parent);

    /** Replaces createPluginFilter as the maker of new processors; an empty function restores it.
        Lets tests run the standalone classes on a processor of their own. */
    static void setProcessorFactory (std::function<juce::AudioProcessor*()> factory);

    /** The processor state as stored in the settings: JUCE's size-prefixed base64. Null when the
        text is not exactly that form (stray characters, a wrong length, an absurd size), so that a
        damaged entry is ignored instead of restoring a half-decoded state. */
    static std::optional<juce::MemoryBlock> decodeState (const juce::String& text);

    /** Splits device blocks so that the holder never sees more samples than the device announced
        when it started. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& inner);

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackMaxSizeEnforcer)
    };

    /** The content of the "Audio setup" dialog: the device selector, and the input-muting toggle
        when the processor could feed its output back into its input. */
    class SettingsComponent : public juce::Component,
                              private juce::ChangeListener
    {
    public:
        SettingsComponent (StndlPluginHolder& owner, juce::AudioDeviceManager& deviceManager, int maxAudioInputChannels,
                           int maxAudioOutputChannels);
        ~SettingsComponent() override;

        void paint (juce::Graphics&) override;
        /** Draws the input meter empty while no device runs. */
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void childBoundsChanged (juce::Component*) override;
        void setToRecommendedSize();
        /** The selector's input level meter, which JUCE keeps to itself; null without one. */
        juce::Component* findInputLevelMeter() const;
        /** The selector's list of device types, which JUCE keeps to itself; null without one. */
        juce::ComboBox* findDeviceTypeChooser() const;

        juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
        juce::ToggleButton& getMuteButton() noexcept { return shouldMuteButton; }
        juce::Label& getMuteLabel() noexcept { return shouldMuteLabel; }
        juce::Label& getNoDeviceNotice() noexcept { return noDeviceNotice; }

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        bool hasFeedbackControls() const;
        /** Shows the notice and hides the input meter while no device is open: the meter would go
            on showing the last level the device brought. */
        void showDeviceState();
        /** Height of the rows above the device selector. */
        int getExtraHeight() const;

        StndlPluginHolder& owner;
        juce::AudioDeviceManager& deviceManager;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;
        // Says what is missing while no audio device is open, which the selector alone leaves unsaid.
        juce::Label noDeviceNotice;
        bool isResizing = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    //==============================================================================
    const std::unique_ptr<CallbackMaxSizeEnforcer> maxSizeEnforcer;
    juce::PropertySet* const settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    const juce::Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float> emptyBuffer;

private:
    // Set while a device that announced its block size runs: the enforcer keeps every block
    // within that size, and so within emptyBuffer.
    std::atomic<bool> deviceHasBlockSize { false };

    /** Notices a device that stopped by itself (a JACK server that went away): closes it, so that
        the program shows that no device is open, and tries the same setup again every few checks
        until its device is back or the user has chosen another. */
    void checkAudioDevice();
    void retryLostDevice();
    // A try opens a client of the server or the card: once a second is often enough.
    static constexpr int checkIntervalMs = 500, retryEveryChecks = 2;

    struct DeviceWatch : juce::Timer
    {
        explicit DeviceWatch (StndlPluginHolder& h) : holder (h) {}
        void timerCallback() override { holder.checkAudioDevice(); }
        StndlPluginHolder& holder;
    };
    DeviceWatch deviceWatch { *this };

    /** A device type and setup as the device manager holds them. */
    struct DeviceChoice
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        bool operator== (const DeviceChoice& other) const { return type == other.type && setup == other.setup; }
    };
    DeviceChoice currentDeviceChoice() const;

    /** The setup whose device went away, kept apart from the device manager's own: a failed attempt
        to open it makes the manager forget the device names. */
    struct LostDevice
    {
        juce::AudioDeviceManager::AudioDeviceSetup wanted;
        // What the manager held after the loss or the last attempt: anything else is the user's choice.
        DeviceChoice left;
        int checksUntilRetry = 0;
    };
    std::optional<LostDevice> lostDevice;

    /** The saved device setup when it is one; on a first start, a running JACK (or PipeWire)
        server's default ports, since an ALSA card is then usually busy or routed through it. */
    std::unique_ptr<juce::XmlElement> getDeviceSetupToRestore();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};

} // namespace cmn
