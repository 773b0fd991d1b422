#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace cmn
{

/** Keeps a control in step with a parameter. A change made on the message thread (a knob, a
    preset, undo) reaches the control at once. A change from another thread, such as host
    automation on the audio thread, is picked up by a poll on the message thread: there the
    listener only compares a thread id, and nothing is posted, locked or allocated. Changes from
    the control reach the parameter as host gestures, each gesture a new step of the undo history. */
class ParamAttachment : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 30;

    /** setControl is called on the message thread with the parameter's denormalised value. */
    ParamAttachment (juce::RangedAudioParameter&, std::function<void (float)> setControl,
                     juce::UndoManager* = nullptr);
    ~ParamAttachment() override;

    /** Shows the parameter's current value in the control. */
    void sendInitialUpdate();

    void setValueAsCompleteGesture (float denormalisedValue);
    void beginGesture();
    void setValueAsPartOfGesture (float denormalisedValue);
    void endGesture();

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { showIfChanged(); }
    void showIfChanged();
    void show (float normalisedValue);
    void setParameter (float denormalisedValue);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    std::function<void (float)> setControl;
    float shown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParamAttachment)
};

/** A slider on a parameter's range, its text and default; a drag is one gesture. */
class SliderParamAttachment : private juce::Slider::Listener
{
public:
    SliderParamAttachment (juce::RangedAudioParameter&, juce::Slider&, juce::UndoManager* = nullptr);
    ~SliderParamAttachment() override;

    /** Whether typed text begins with a number (after blanks and a sign), which the parameter then reads. */
    static bool startsWithNumber (const juce::String& text);

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    ParamAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderParamAttachment)
};

/** A toggle button on a parameter of two states; a click is one gesture. */
class ButtonParamAttachment : private juce::Button::Listener
{
public:
    ButtonParamAttachment (juce::RangedAudioParameter&, juce::Button&, juce::UndoManager* = nullptr);
    ~ButtonParamAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParamAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonParamAttachment)
};

} // namespace cmn
