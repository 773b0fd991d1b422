/*
 * Connects the amplifier circuit to the framework processor. It declares eight controls from 0 to
 * 100 and looks up their smoothers once, in the order AmplifierCircuit::Controls expects. It
 * clears the circuit when playback is prepared or resumes, and runs it in place on the first two
 * channels of each block.
 */
#include "FathomrigProcessor.h"
#include "FathomrigEditor.h"

void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    struct Control
    {
        const char* id;
        const char* name;
        float defaultValue;
    };
    static constexpr Control controls[] = {
        { "drive", "Drive", 50.0f },   { "blend", "Blend", 100.0f },   { "bass", "Bass", 50.0f },
        { "middle", "Middle", 50.0f }, { "treble", "Treble", 50.0f },  { "presence", "Presence", 0.0f },
        { "overdrive", "Overdrive", 50.0f }, { "level", "Level", 50.0f },
    };

    // Each control has a version-0 ID and a range of 0 to 100 in whole steps with no skew; its
    // text is the plain number and parses back with getFloatValue.
    for (const auto& control : controls)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { control.id, 0 }, control.name, juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f, 1.0f),
            control.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel (control.name)
                .withStringFromValueFunction ([] (float value, int) { return juce::String (value); })
                .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); })));
}

// The order of these lookups must match the fields of AmplifierCircuit::Controls, and each ID must
// be one added in addProductParameters; a swapped pair would send one knob's value to another
// control.
FathomrigProcessor::FathomrigProcessor()
    : controls { getSmoother ("drive"),  getSmoother ("blend"),    getSmoother ("bass"),      getSmoother ("middle"),
                 getSmoother ("treble"), getSmoother ("presence"), getSmoother ("overdrive"), getSmoother ("level") }
{
}

FathomrigProcessor::~FathomrigProcessor() = default;

juce::AudioProcessorEditor* FathomrigProcessor::createEditor()
{
    auto* editor = new FathomrigEditor (*this);
    const auto [width, height] = cmn::PluginEditor::openingSize (editorWidth.load(), editorHeight.load(),
                                                                 editor->getDefaultSize());
    editor->setSize (width, height);
    editor->initialiseEditor();
    return editor;
}

void FathomrigProcessor::prepareDSP (double, int)
{
    circuit.reset();
}

void FathomrigProcessor::releaseDSP() {}

void FathomrigProcessor::resumeDSP()
{
    // What the filters held when bypass went on belongs to other notes.
    circuit.reset();
}

void FathomrigProcessor::processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = buffer.getNumChannels();
    // A mono buffer gives a null right pointer, which the circuit reads as silence and does not
    // write; with no channels both pointers are null.
    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    circuit.processSamples (left, right, left, right, buffer.getNumSamples(), controls);
}

int FathomrigProcessor::getLogoResourceId() { return 2; }
juce::String FathomrigProcessor::getPresetExtension() { return ".fmrg_preset"; }
void FathomrigProcessor::presetFolderCreated (const juce::File&) {}
int FathomrigProcessor::getAnalyserFlags() { return 7; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FathomrigProcessor();
}
