#pragma once

#include "cmn/processor/PluginProcessor.h"
#include <map>

/** A framework processor whose product passes audio through and records what reaches it. */
class TestProcessor : public cmn::PluginProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareDSP (double, int) override { ++prepareCount; }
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

    int prepareCount = 0, processCount = 0;
    std::map<juce::String, int> updates;
    std::map<juce::String, float> lastUpdate;
};
