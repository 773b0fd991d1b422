/*
 * Declares the bass amplifier processor: the framework's product hooks, the eight control
 * smoothers fixed at construction, and the one AmplifierCircuit that holds all audio state.
 */
#pragma once

#include "AmplifierCircuit.h"
#include "cmn/processor/PluginProcessor.h"

/** The bass amplifier on the framework processor. */
class FathomrigProcessor : public cmn::PluginProcessor
{
public:
    FathomrigProcessor();
    ~FathomrigProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void prepareDSP (double sampleRate, int maximumBlockSize) override;
    void releaseDSP() override;
    void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void resumeDSP() override;
    int getLogoResourceId() override;
    juce::String getPresetExtension() override;
    void presetFolderCreated (const juce::File& folder) override;
    int getAnalyserFlags() override;

protected:
    /** The smoothers of the eight amplifier controls, looked up once. */
    const AmplifierCircuit::Controls controls;

private:
    /* Filter, noise and dither state carried across blocks; prepareDSP and resumeDSP reset it. */
    AmplifierCircuit circuit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FathomrigProcessor)
};
