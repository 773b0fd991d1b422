/*
 * Builds the amplifier's front panel over its background picture and keeps its power lamp in step
 * with the host's bypass parameter. The constructor attaches to that parameter, and its callback
 * stores whether the lamp is lit and repaints only when that changes. createControls matches each
 * processor parameter against the knob table by ID and adds a rotary knob for each match. Painting
 * draws the base panel, then the lit lamp over the picture's dark one, then any seasonal
 * decoration in the top-right corner.
 */
#include "FathomrigCtrlPanel.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/PluginEditor.h"

// Positions and sizes are fractions of the panel; the four ints shift and size the knob's 64 x 64
// film frame. A parameter gets a knob only when its ID appears here, so overdrive has none.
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
    // Without a ranged bypass parameter no attachment is made and the lamp keeps its default, lit.
    if (auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (owner.getProcessor().getBypassParameter()))
    {
        bypassAttachment = std::make_unique<cmn::ParamAttachment> (*bypass, [this] (float value)
        {
            // Bypass off (below 0.5) lights the lamp; an unchanged state returns early, so updates
            // that change nothing cause no repaint.
            const auto lit = value < 0.5f;
            if (lit == lampLit)
                return;
            lampLit = lit;
            repaint();
        });
        bypassAttachment->sendInitialUpdate();
    }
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

// Scales the lens's picture coordinates to the panel. Example: at 853 x 206, sx is about 0.4, so
// the lens is about 9.2 pixels wide, centred near (240, 37).
juce::Rectangle<float> FathomrigCtrlPanel::lampBounds (int width, int height)
{
    // The lens in the picture: 23 pixels wide, centred at (600, 92) of 2133 x 514.
    const auto sx = (float) width / 2133.0f, sy = (float) height / 514.0f;
    return juce::Rectangle<float> (23.0f * sx, 23.0f * sy).withCentre ({ 600.0f * sx, 92.0f * sy });
}

void FathomrigCtrlPanel::paintLitLamp (juce::Graphics& g) const
{
    const auto lens = lampBounds (getWidth(), getHeight());
    const auto c = lens.getCentre();
    const auto r = lens.getWidth() * 0.5f;

    // A soft glow on the panel around the lens, then the glowing lens with its hot centre.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x90ff7a1e), c.x, c.y, juce::Colour (0x00ff7a1e), c.x + 2.2f * r,
                                             c.y, true));
    // The ellipse has radius 2.2 r, the gradient's own radius, so the glow fades to nothing at its
    // edge.
    g.fillEllipse (lens.expanded (1.2f * r));
    juce::ColourGradient glass (juce::Colour (0xffffe9b0), c.x - 0.25f * r, c.y - 0.3f * r, juce::Colour (0xffb8300c),
                                c.x + r, c.y + r, true);
    glass.addColour (0.45, juce::Colour (0xffff8a24));
    g.setGradientFill (glass);
    g.fillEllipse (lens);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillEllipse (juce::Rectangle<float> (0.7f * r, 0.45f * r).withCentre (c.translated (-0.35f * r, -0.45f * r)));
}

void FathomrigCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
    // Drawn only when the background picture is valid, so no glow appears over an empty panel.
    if (lampLit && background.isValid())
        paintLitLamp (g);
    if (seasonalDecoration != nullptr)
        seasonalDecoration->drawWithin (g, { (float) getWidth() - 42.0f, 2.0f, 40.0f, 40.0f },
                                        juce::RectanglePlacement::stretchToFit, 1.0f);
}
