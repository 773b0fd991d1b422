#pragma once

#include "FlaggedAsyncUpdater.h"
#include "ParameterSmoother.h"
#include "PluginSettings.h"
#include "cmn/meters/FftAnalyser.h"
#include "cmn/meters/LevelMeasurer.h"
#include "cmn/platform/RealtimeSpinLock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <optional>

/** Appends the product's parameters to the layout; supplied by the product. */
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

namespace cmn
{

/** The framework's audio processor: parameters and their smoothing, input level, bypass
    crossfade and output level around the product's own processing, the host state blob and the
    processor's settings file. */
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public FlaggedAsyncUpdater,
                        public juce::ActionBroadcaster,
                        public juce::Timer
{
public:
    static constexpr const char* appIdText = "Korvane-Fathomrig";
    static constexpr const char* productNameText = "Fathomrig";
    static constexpr const char* defaultPresetUid = "{04C6D348-F041-D486-003F-DD970C58DE41}";
    /** Stored editor sizes above this count as not stored. */
    static constexpr int maxEditorSize = 10000;
    /** The action message sent, from whatever thread the host uses, when the state was restored. */
    static constexpr const char* stateRestoredMessage = "stateRestored";

    PluginProcessor();
    ~PluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // The framework's virtual operations, in slot order.
    virtual void prepareDSP (double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseDSP() = 0;
    virtual void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    /** Called on the audio thread before processDSP when the product's output comes back in after
        blocks that left the product out (bypass): the product drops the state it kept from before,
        so that it resumes as a path that has been silent. Must not allocate, lock or wait. */
    virtual void resumeDSP();
    virtual void parameterValueUpdated (const juce::String& parameterId, float value);
    virtual float toProcessingValue (const juce::String& parameterId, float rawValue);
    virtual void createAnalysers (bool prepareOnly);
    virtual void destroyAnalysers();
    virtual juce::String getAppId();
    virtual bool showDialog (const juce::String& title, juce::Component* content,
                             bool withDismissButton, bool closeOnOutsideClick);
    virtual void showQuestionAsync (const juce::String& text, juce::ModalComponentManager::Callback* callback,
                                    const juce::String& confirmButtonText);
    virtual void showMessageAsync (const juce::String& text, juce::ModalComponentManager::Callback* callback);
    /** Tells the user through showMessageAsync, once for each settings file in the process's
        life, that the settings cannot be saved and why. Message thread. */
    void warnIfSettingsCannotBeSaved();
    virtual int getLogoResourceId() = 0;
    virtual juce::String getPresetExtension() = 0;
    virtual void presetFolderCreated (const juce::File& folder) = 0;
    virtual juce::String getContactUrl();
    virtual void writePresetValues (juce::XmlElement& preset, const juce::String& presetName);
    virtual void applyPresetValues (const juce::XmlElement& preset);
    virtual bool presetMatchesState (const juce::XmlElement& preset);
    virtual juce::XmlElement& getDefaultPresetXml();
    virtual int getAnalyserFlags();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void setCurrentPresetUid (const juce::String& uid);
    juce::String getCurrentPresetUid() const;

    /** The smoother of a parameter, or null for an unknown id. */
    cmn::LinearSmoother* getSmoother (const juce::String& parameterId);

    //==============================================================================
    // Metering for the views. They may run while the analysers are being created or destroyed
    // and then skip a frame instead of waiting.

    /** Whether the input (or output) analyser exists now. Message thread; waits while the analysers
        are being made or deleted. */
    bool hasAnalyser (bool input);
    /** Takes the input analyser's new-data flag, or else the output analyser's. */
    bool analysersHaveNewData();
    /** The analyser's level in dB with a level mode on, else -100. */
    float getAnalyserLevel (bool input);
    /** Draws the analyser's spectrum into the path (emptied first). False when the path was left
        alone because the analysers are being changed. */
    bool createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius, bool input);
    void feedAnalysers (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output);

    /** A warning with an "OK" button over this processor's editor. */
    void showPostedMessage (const juce::String& text, juce::ModalComponentManager::Callback* callback);

    //==============================================================================
    std::function<void (const juce::XmlElement&)> loadStateHook;
    std::function<void (juce::XmlElement&)> saveStateHook;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    // Written by the editor on the message thread, read while the host saves state elsewhere.
    std::atomic<int> editorWidth { -1 }, editorHeight { -1 };
    static constexpr float defaultControlPanelX = 0.5f, defaultControlPanelY = 0.0f;
    std::atomic<float> controlPanelX { defaultControlPanelX }, controlPanelY { defaultControlPanelY };
    std::vector<float> bandFrequencies { 20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000, 20000 };
    // Kept for the processor's whole life, so that meters attached once keep their readings
    // across preparations; prepareToPlay resets their readers instead.
    const LevelMeasurer::Ptr inputMeasurer { new LevelMeasurer() };
    const LevelMeasurer::Ptr outputMeasurer { new LevelMeasurer() };

protected:
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 1024 };
    juce::AudioBuffer<float> dryBuffer;
    std::unique_ptr<FftAnalyser<float>> inputAnalyser, outputAnalyser;
    // Tried by the audio thread every block, and held otherwise only to exchange the two pointers.
    // A spin lock: the audio thread takes no mutex, not even by trying.
    platform::RealtimeSpinLock analyserLock;
    // Held for the whole of creating, preparing or destroying the analysers, and by the views
    // while they use them; the audio thread never takes it.
    juce::CriticalSection analyserSetupLock;
    cmn::LinearSmoother bypassFade;
    // Tried by the audio thread, held elsewhere while a hook is replaced or prepareHook runs.
    platform::RealtimeSpinLock hookLock;
    std::function<void (juce::AudioBuffer<float>&)> processHook;
    std::function<void (double, int)> prepareHook;
    ParameterSmootherMap smoothers;

public:
    const juce::String bundleId { "com.korvane.fathomrig" };
    const juce::String appId { appIdText };

private:
    juce::String currentPresetUid { defaultPresetUid };
    juce::SpinLock presetUidLock;

public:
    juce::XmlElement defaultPresetXml;
    SettingsStorage appProperties;
    SettingsFile* settings = nullptr;

private:
    /** Reads a normalised value from text: finite values clamped to 0..1, otherwise none. */
    static std::optional<float> parseNormalisedValue (const juce::String& text);
    /** The document of a state blob, or null when it is not one, is larger than any state, or is
        text that OutsideData::parseXml refuses. */
    static std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);
    /** Makes a restored parameter tree one that saves and restores to itself: parameters stored
        with a value that is not a finite number, and parameters not stored at all, keep their
        current value; an entry's repeated attributes are dropped but for the first. */
    void prepareParameterTree (juce::XmlElement& paramsXml);
    /** Audio thread: a parameter whose raw value differs from the one its target was made from
        gets a new target. */
    void takeNewTargets() noexcept;
    /** processBlock's work on a block no longer than the prepared size. */
    void processPreparedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** JUCE's buffers refer to fewer channels than this without allocating. */
    static constexpr int maxChannelsWithoutAllocation = 32;
    /** Swaps the analysers with the given ones under analyserLock. */
    void exchangeAnalysers (std::unique_ptr<FftAnalyser<float>>& input,
                            std::unique_ptr<FftAnalyser<float>>& output) noexcept;

    LinearSmoother* inLevelSmoother = nullptr;
    LinearSmoother* outLevelSmoother = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    // Audio thread (and prepareToPlay): the last block left the product out.
    bool productLeftOut = false;
    struct UndoSteps;
    std::unique_ptr<UndoSteps> undoSteps;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

/** The most recently constructed processor, or null once it has been destroyed. */
PluginProcessor* getCurrentProcessor();

} // namespace cmn
