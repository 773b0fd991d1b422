/*
 * Binds a control to a RangedAudioParameter in both directions. ParamAttachment listens to the
 * parameter, starts a polling timer and passes new values to a setter in denormalised units.
 * Control changes go back through setValueNotifyingHost inside change gestures, and an undo
 * transaction is opened whenever a gesture begins. The slider and button wrappers set
 * ignoreCallbacks while they push a value into their control, so that value is not sent back to
 * the parameter.
 */
#include "ParamAttachment.h"
#include "cmn/processor/FlaggedAsyncUpdater.h"

namespace cmn
{

ParamAttachment::ParamAttachment (juce::RangedAudioParameter& p, std::function<void (float)> setControlTo,
                                  juce::UndoManager* undo)
    : parameter (p), undoManager (undo), setControl (std::move (setControlTo))
{
    // Only recorded here; the control gets its first value from sendInitialUpdate.
    shown = parameter.getValue();
    parameter.addListener (this);
    startTimer (pollIntervalMs);
}

ParamAttachment::~ParamAttachment()
{
    parameter.removeListener (this);
}

void ParamAttachment::sendInitialUpdate() { show (parameter.getValue()); }

// This listener can be called on any thread, including the audio thread.
void ParamAttachment::parameterValueChanged (int, float)
{
    // Other threads leave the change to the poll.
    if (isOnMessageThreadWithoutLock())
        showIfChanged();
}

void ParamAttachment::showIfChanged()
{
    // Values are compared in normalised form, so a repeat of the shown value reaches no control.
    if (const auto value = parameter.getValue(); value != shown)
        show (value);
}

void ParamAttachment::show (float normalisedValue)
{
    shown = normalisedValue;
    // The setter receives the value in the parameter's own units, for example 0 to 20000 rather
    // than 0 to 1.
    if (setControl != nullptr)
        setControl (parameter.convertFrom0to1 (normalisedValue));
}

void ParamAttachment::setValueAsCompleteGesture (float denormalisedValue)
{
    // An unchanged value starts no gesture, so the host and the undo manager see nothing.
    if (parameter.getValue() == parameter.convertTo0to1 (denormalisedValue))
        return;
    beginGesture();
    setParameter (denormalisedValue);
    endGesture();
}

void ParamAttachment::beginGesture()
{
    // Each gesture begins a new undo transaction, so a drag forms one transaction.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void ParamAttachment::setValueAsPartOfGesture (float denormalisedValue)
{
    // Sends the value within a gesture that the caller has already begun.
    if (parameter.getValue() != parameter.convertTo0to1 (denormalisedValue))
        setParameter (denormalisedValue);
}

void ParamAttachment::endGesture() { parameter.endChangeGesture(); }

void ParamAttachment::setParameter (float denormalisedValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (denormalisedValue));
}

//==============================================================================
bool SliderParamAttachment::startsWithNumber (const juce::String& text)
{
    auto p = text.trimStart().getCharPointer();
    // Accepts an optional sign, then an optional point, then a digit: "-.5" and " +3" pass, while
    // "abc" and "." fail.
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}

SliderParamAttachment::SliderParamAttachment (juce::RangedAudioParameter& p, juce::Slider& s, juce::UndoManager* undo)
    : slider (s),
      attachment (p, [this] (float value)
      {
          // Set while the slider is updated, so the slider's change callback does not echo the
          // value back to the parameter.
          const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
          slider.setValue (value, juce::sendNotificationSync);
      }, undo)
{
    // Text that does not begin with a number is no value: the slider keeps its own, and shows it again.
    slider.valueFromTextFunction = [&p, &s] (const juce::String& text)
    {
        // Example: typing "abc" returns the slider's current value, so the slider keeps that value
        // and shows it again.
        return startsWithNumber (text) ? (double) p.convertFrom0to1 (p.getValueForText (text)) : s.getValue();
    };
    // The displayed text comes from the parameter's own text conversion of the normalised value.
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider maps positions through the parameter's own range, custom functions included.
    auto range = p.getNormalisableRange();
    // Each call copies the parameter's range with the slider's current ends, keeping its custom
    // mapping functions.
    auto withEnds = [range] (double start, double end) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double proportion) mutable { return (double) withEnds (start, end).convertFrom0to1 ((float) proportion); },
        [withEnds] (double start, double end, double value) mutable { return (double) withEnds (start, end).convertTo0to1 ((float) value); },
        [withEnds] (double start, double end, double value) mutable { return (double) withEnds (start, end).snapToLegalValue ((float) value); }
    };
    // Interval and skew are copied so snapping and skew match the parameter.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // Pushes the parameter's value into the slider before the listener is added, so the first
    // value does not travel back.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderParamAttachment::~SliderParamAttachment() { slider.removeListener (this); }

void SliderParamAttachment::sliderValueChanged (juce::Slider*)
{
    // Sent as part of a gesture without beginning one.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ButtonParamAttachment::ButtonParamAttachment (juce::RangedAudioParameter& p, juce::Button& b, juce::UndoManager* undo)
    : button (b),
      attachment (p, [this] (float value)
      {
          const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
          // The value is in the parameter's own units; 0.5 or more counts as on.
          button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
      }, undo)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonParamAttachment::~ButtonParamAttachment() { button.removeListener (this); }

void ButtonParamAttachment::buttonClicked (juce::Button*)
{
    // Each click is a full gesture: 1 when toggled on, 0 when off.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace cmn
