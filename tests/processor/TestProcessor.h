#pragma once

#include "cmn/processor/PluginProcessor.h"
#include <map>

/** A framework processor whose product passes audio through and records what reaches it. */
class TestProcessor : public cmn::PluginProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareDSP (double, int) override {}
    void releaseDSP() override {}
    void processDSP (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++processCount; }
    int getLogoResourceId() override { return 2; }
    juce::String getPresetExtension() override { return ".test"; }
    void presetFolderCreated (const juce::File&) override {}

    void parameterValueUpdated (const juce::String& id, float value) override
    {
        ++updates[id];
        lastUpdate[id] = value;
    }

    /** Delivers the pending asynchronous parameter update, as the message loop would. */
    void deliverUpdates() { handleUpdateNowIfNeeded(); }

    juce::RangedAudioParameter& param (const juce::String& id) { return *parameters.getParameter (id); }

    /** Sets a parameter from its real value, as a host would. */
    void setReal (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float real (const juce::String& id) { return parameters.getRawParameterValue (id)->load(); }

    /** What analysers made now would be prepared with. */
    double analyserSampleRate() const { return sampleRate.load(); }
    int analyserBlockSize() const { return blockSize.load(); }

    int processCount = 0;
    std::map<juce::String, int> updates;
    std::map<juce::String, float> lastUpdate;
};

/** Runs blocks of ones through a stereo processor and returns channel 0 of the output. */
inline std::vector<float> processOnes (TestProcessor& processor, int numSamples, int blockLength = 256)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += blockLength)
    {
        const auto n = std::min (blockLength, numSamples - done);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}
