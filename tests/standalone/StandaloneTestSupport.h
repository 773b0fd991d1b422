#pragma once

#include "cmn/editor/StandaloneHost.h"
#include "cmn/standalone/StndlPluginHolder.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace standalone_test
{

inline void pump (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** An audio device the test drives itself: every call of process() is one device callback. */
class TestDevice : public juce::AudioIODevice
{
public:
    TestDevice (const juce::String& deviceName, int bufferSizeToReport)
        : AudioIODevice (deviceName, "Test"), bufferSize (bufferSizeToReport)
    {
    }
    ~TestDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (lock);
        callback = newCallback;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** One device callback with these buffers (their sizes give the channel and sample counts). */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                        output.getArrayOfWritePointers(), output.getNumChannels(),
                                                        output.getNumSamples(), {});
    }

private:
    const int bufferSize;
    juce::BigInteger activeIns, activeOuts;
    bool opened = false;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** Offers two test devices, "Test device A" (the default) and "Test device B", while they are
    there (`devicesThere`), and counts the attempts to open one. With separate inputs and outputs
    the audio settings choose each on its own, with an input level meter. */
class TestDeviceType : public juce::AudioIODeviceType
{
public:
    inline static std::atomic<bool> devicesThere { true };
    inline static std::atomic<int> attempts { 0 };

    explicit TestDeviceType (int bufferSizeToReport = 512, bool separateInputsAndOutputs = false)
        : AudioIODeviceType ("Test"), bufferSize (bufferSizeToReport), separate (separateInputsAndOutputs)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Test device A", "Test device B" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? getDeviceNames (false).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return separate; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        ++attempts;
        const auto name = output.isNotEmpty() ? output : input;
        return devicesThere && getDeviceNames (false).contains (name) ? new TestDevice (name, bufferSize) : nullptr;
    }

private:
    const int bufferSize;
    const bool separate;
};

/** An editor that shows the input muting, as the product's editor does with its toolbar button. */
struct TestEditor : juce::AudioProcessorEditor, cmn::StandaloneHost::Editor
{
    explicit TestEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (640, 400); }
    void setInputMutedShown (bool muted) override
    {
        mutedShown = muted;
        ++mutedCalls;
    }
    void setAudioDeviceNotice (const juce::String& text) override { deviceNotice = text; }
    bool mutedShown = false;
    int mutedCalls = 0;
    juce::String deviceNotice;
};

/** Records what each block brings and writes a constant into its outputs. */
class RecordingProcessor : public juce::AudioProcessor
{
public:
    struct Block
    {
        int numSamples;
        const float* channel0;
        float firstInputSample, peakInput;
    };

    static constexpr float outputValue = 0.25f;

    explicit RecordingProcessor (bool withInputs = true)
        : AudioProcessor (withInputs ? BusesProperties()
                                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                     : BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        blocks.reserve (64);
    }

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
        float peak = 0.0f;
        for (int c = 0; c < ins; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        blocks.push_back ({ buffer.getNumSamples(), buffer.getReadPointer (0),
                            ins > 0 ? buffer.getSample (0, 0) : 0.0f, peak });
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), outputValue, buffer.getNumSamples());
    }

    const juce::String getName() const override { return "Recording"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        auto* editor = new TestEditor (*this);
        if (editorMinimum.x > 0)
            editor->setResizeLimits (editorMinimum.x, editorMinimum.y, 4000, 3000);
        return editor;
    }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& data) override { data.replaceAll (state.getData(), state.getSize()); }
    void setStateInformation (const void* data, int size) override { state.replaceAll (data, (size_t) size); }

    std::vector<Block> blocks;
    juce::MemoryBlock state;
    /** When set, the editor's resize limits start here. */
    inline static juce::Point<int> editorMinimum;
};

/** Makes the holders of one test run on a RecordingProcessor, and keeps JACK servers that may
    run on this machine out of the test. */
struct RecordingProcessorScope
{
    explicit RecordingProcessorScope (bool withInputs = true)
    {
        setenv ("JACK_DEFAULT_SERVER", ("fr-standalone-absent-" + juce::String (getpid())).toRawUTF8(), 1);
        cmn::StndlPluginHolder::setProcessorFactory ([withInputs] { return new RecordingProcessor (withInputs); });
    }
    ~RecordingProcessorScope()
    {
        cmn::StndlPluginHolder::setProcessorFactory ({});
        RecordingProcessor::editorMinimum = {};
    }
};

inline RecordingProcessor& recorder (cmn::StndlPluginHolder& holder)
{
    return dynamic_cast<RecordingProcessor&> (*holder.processor);
}

/** Adds the test devices and opens the saved setup (or the default, "Test device A") again. */
inline TestDevice* openTestDevice (cmn::StndlPluginHolder& holder, int bufferSize = 512,
                                   bool separateInputsAndOutputs = false)
{
    holder.deviceManager.addAudioDeviceType (std::make_unique<TestDeviceType> (bufferSize, separateInputsAndOutputs));
    holder.reloadAudioDeviceState (true, {});
    if (holder.deviceManager.getCurrentAudioDeviceType() != "Test")
        holder.deviceManager.setCurrentAudioDeviceType ("Test", false);
    return dynamic_cast<TestDevice*> (holder.deviceManager.getCurrentAudioDevice());
}

/** Pumps the message loop until the condition holds, for up to 20 s. */
inline bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 400 && ! condition(); ++i)
        pump (50);
    return condition();
}

/** As a JACK server that shuts down does it: the device closes itself on a thread of its own, and
    no test device can be opened until this goes. */
struct DevicesAway
{
    explicit DevicesAway (juce::AudioIODevice& device)
    {
        TestDeviceType::devicesThere = false;
        std::thread ([&device] { device.close(); }).join();
    }
    ~DevicesAway() { TestDeviceType::devicesThere = true; }
};

inline bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

} // namespace standalone_test
