#pragma once

#include "ParamAttachment.h"
#include "ParamControlBase.h"
#include "PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace cmn
{

/** A rotary knob bound to one parameter: drawn from its film strip with the value written beside or
    below it, or JUCE's own rotary slider with a value bubble when it has no strip. A click on a
    parameter of two steps toggles it. */
class ParamRotaryKnob : public ParamControlBase,
                        public juce::Slider::Listener
{
public:
    class KnobSlider;
    class PopupDisplayComponent;

    /** Takes the strip, which may be null. */
    ParamRotaryKnob (PluginProcessor& owner, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamRotaryKnob() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** Shows the text in the value bubble when it is this knob's, and points the bubble at the knob again. */
    void updatePopupText (const juce::String& text);

    KnobSlider& getSlider() const noexcept { return *slider; }

    /** Whether a slider range holds exactly two values, so that a click toggles between them. */
    static bool isTwoStep (double minimum, double maximum, double interval);

    /** The text box beside a strip whose image is shifted sideways more than up or down, else below it;
        none without a strip. */
    static juce::Slider::TextEntryBoxPosition textBoxPositionFor (const ControlImageStrip* strip);

    /** Where the value text and the knob go inside a slider of the given size. */
    static juce::Slider::SliderLayout layoutFor (juce::Slider::TextEntryBoxPosition position, int width, int height,
                                                 int textBoxWidth, int textBoxHeight);

    /** The value bubble of this kind of control, or null when none is shown. */
    PopupDisplayComponent* getPopupDisplay() const noexcept { return popup.get(); }

    juce::Colour valueTextColour { 0x00ffffff };
    float valueTextHeight = -1.0f;
    int popupDelayMs = 2000;
    const juce::String parameterID;
    const juce::String parameterName;
    const juce::NormalisableRange<float> range;
    bool popupAbove = true;
    /** Lets a product adjust the computed layout of the slider. */
    std::function<void (juce::Slider&, juce::Slider::SliderLayout&)> layoutCallback;

protected:
    /** For controls that are this knob in another shape, with the one process-wide value bubble of
        their kind. */
    ParamRotaryKnob (PluginProcessor& owner, juce::RangedAudioParameter& parameter, ControlImageStrip* strip,
                     juce::Slider::SliderStyle style, bool clickTogglesTwoSteps,
                     std::unique_ptr<PopupDisplayComponent>& popupSlot);

private:
    const bool clickTogglesTwoSteps;
    std::unique_ptr<PopupDisplayComponent>& popup;
    std::unique_ptr<KnobSlider> slider;
    std::unique_ptr<SliderParamAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};

//==============================================================================
class ParamRotaryKnob::KnobSlider : public juce::Slider
{
public:
    class KnobSliderLookAndFeel;

    KnobSlider (ParamRotaryKnob& knob, SliderStyle style, TextEntryBoxPosition textBoxPosition);
    ~KnobSlider() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    ParamRotaryKnob& knob;

private:
    /** Sets the other of the two values as one complete gesture and one undo step. */
    void toggle();

    std::unique_ptr<KnobSliderLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

/** The knob's layout and value text box, in the framework's palette. */
class ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel : public PluginLookAndFeel
{
public:
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

//==============================================================================
/** An editable bubble with the knob's value, for knobs that show no value of their own. */
class ParamRotaryKnob::PopupDisplayComponent : public juce::BubbleComponent,
                                               public juce::Timer
{
public:
    class PopupLookAndFeel;

    explicit PopupDisplayComponent (ParamRotaryKnob& knob);
    ~PopupDisplayComponent() override;

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void timerCallback() override;

    /** Shows the text and points at the knob again. */
    void updatePosition (const juce::String& newText);

    bool belongsTo (const ParamRotaryKnob& k) const noexcept { return &knob == &k; }
    juce::Label& getLabel() noexcept { return label; }
    const juce::String& getText() const noexcept { return text; }

private:
    juce::Label label;
    ParamRotaryKnob& knob;
    const juce::Font font;
    juce::String text;
    std::unique_ptr<PopupLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};

/** The value bubble's body in the panel colour with an orange outline. */
class ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel : public PluginLookAndFeel
{
public:
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
};

} // namespace cmn
