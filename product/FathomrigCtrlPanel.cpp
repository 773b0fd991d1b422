#include "FathomrigCtrlPanel.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/PluginEditor.h"

const FathomrigCtrlPanel::KnobPlace FathomrigCtrlPanel::knobPlaces[7] = {
    { "drive", 0.0644783, 0.34466, 0.0855803, 0.504854, 0, -14, 64, 64 },
    { "blend", 0.196952, 0.436893, 0.0656506, 0.417476, 0, -15, 64, 64 },
    { "bass", 0.328253, 0.606796, 0.10551, 0.237864, -25, 0, 64, 64 },
    { "middle", 0.445487, 0.606796, 0.10551, 0.237864, -25, 0, 64, 64 },
    { "treble", 0.563892, 0.606796, 0.10551, 0.237864, -25, 0, 64, 64 },
    { "presence", 0.681125, 0.606796, 0.10551, 0.237864, -25, 0, 64, 64 },
    { "level", 0.851114, 0.34466, 0.0855803, 0.504854, 0, -14, 64, 64 },
};

FathomrigCtrlPanel::FathomrigCtrlPanel (cmn::PluginEditor& owner)
    : cmn::PluginControlPanel (owner, 0.0f, 0.4f)
{
}

FathomrigCtrlPanel::~FathomrigCtrlPanel() = default;

void FathomrigCtrlPanel::createControls()
{
    auto& processor = editor.getProcessor();
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        for (const auto& place : knobPlaces)
        {
            if (ranged->getParameterID() != place.parameterId)
                continue;

            auto* strip = new cmn::ControlImageStrip ({ place.x, place.y, place.width, place.height }, place.offsetX,
                                                      place.offsetY, place.drawnWidth, place.drawnHeight);
            auto* knob = new cmn::ParamRotaryKnob (processor, *ranged, strip);
            knob->valueTextColour = juce::Colours::black;
            knob->getSlider().lookAndFeelChanged();
            controls.add (knob);
            addAndMakeVisible (knob);
        }
    }
    resized();
}

void FathomrigCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
    if (seasonalDecoration != nullptr)
        seasonalDecoration->drawWithin (g, { (float) getWidth() - 42.0f, 2.0f, 40.0f, 40.0f },
                                        juce::RectanglePlacement::stretchToFit, 1.0f);
}
