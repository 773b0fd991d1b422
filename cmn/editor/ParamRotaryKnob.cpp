/*
 * Binds a KnobSlider to one parameter and shows its value either in a text box laid out by
 * layoutFor or in a value bubble. The slider reaches the parameter through a SliderParamAttachment
 * built on the processor's tree, and each value change also refreshes the bubble through
 * sliderValueChanged. Every knob of one kind holds a reference to one unique_ptr slot: mouseDown
 * empties it and may fill it with a new bubble, mouseUp starts the bubble's timer, and the timer
 * or a knob's destructor empties it again. A single click on a two-step parameter toggles it
 * instead of starting a drag.
 */
#include "ParamRotaryKnob.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

namespace
{
// The one bubble slot for every knob built through the public constructor; since each knob keeps a
// reference to it, resetting it from any knob closes whichever bubble is open.
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> knobPopup;
} // namespace

ParamRotaryKnob::ParamRotaryKnob (PluginProcessor& processor, juce::RangedAudioParameter& parameter,
                                  ControlImageStrip* strip)
    : ParamRotaryKnob (processor, parameter, strip, juce::Slider::RotaryHorizontalVerticalDrag, true, knobPopup)
{
}

ParamRotaryKnob::ParamRotaryKnob (PluginProcessor& processor, juce::RangedAudioParameter& parameter,
                                  ControlImageStrip* strip, juce::Slider::SliderStyle style, bool clickToggles,
                                  std::unique_ptr<PopupDisplayComponent>& popupSlot)
    : ParamControlBase (processor, strip),
      parameterID (parameter.getParameterID()),
      parameterName (parameter.getName (64)),
      range (parameter.getNormalisableRange()),
      clickTogglesTwoSteps (clickToggles),
      popup (popupSlot)
{
    // The text box position is fixed here: beside or below the knob with a strip, none without
    // one, and only knobs without a box get a bubble in mouseDown.
    slider = std::make_unique<KnobSlider> (*this, style, textBoxPositionFor (strip));
    slider->setRange (range.start, range.end, range.interval);
    // A range whose end rounds to 11 or more shows whole numbers, e.g. 0 to 20 shows 12 rather
    // than 12.0.
    if (juce::roundToInt (range.end) >= 11)
        slider->setNumDecimalPlacesToDisplay (0);
    // The parameter keeps its default normalised, so it is mapped into the slider's range before
    // it is stored as the return value.
    slider->setDoubleClickReturnValue (false, range.convertFrom0to1 (parameter.getDefaultValue()),
                                       juce::ModifierKeys::altModifier);
    // Set without notification and before the listener and attachment exist, so showing the start
    // value changes nothing else.
    slider->setValue (range.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
    // JUCE's own value popup stays off; the shared bubble shows the value instead.
    slider->setPopupDisplayEnabled (false, false, nullptr, 2000);

    // An id the tree does not know leaves the slider working on its own.
    if (auto* treeParameter = owner.parameters.getParameter (parameterID))
        attachment = std::make_unique<SliderParamAttachment> (*treeParameter, *slider, owner.parameters.undoManager);
    // The attachment already holds the slider by reference, so the slider is made visible only
    // after its parameter link is in place.
    addAndMakeVisible (*slider);
    // The knob listens to its own slider so that every change, whether dragged, typed or set by
    // the attachment, refreshes the bubble text.
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // The bubble may refer to this knob, so the shared slot is emptied first; this closes the open
    // bubble of this kind even when it belongs to another knob.
    popup.reset();
    slider->setLookAndFeel (nullptr);
    // The attachment listens to the slider and keeps a reference to it, so it must go before the
    // slider.
    attachment.reset();
    slider.reset();
}

// Counts the steps between the ends: 0 to 1 with interval 1 gives one step and two values, 0 to 2
// gives two steps; a zero interval, a continuous range, is never two-step.
bool ParamRotaryKnob::isTwoStep (double minimum, double maximum, double interval)
{
    return interval > 0.0 && juce::roundToInt ((maximum - minimum) / interval) == 1;
}

// Compares the sizes of the strip's image offsets: X 40 and Y 10 put the box to the right, while
// equal offsets put it below.
juce::Slider::TextEntryBoxPosition ParamRotaryKnob::textBoxPositionFor (const ControlImageStrip* strip)
{
    if (strip == nullptr)
        return juce::Slider::NoTextBox;
    return std::abs (strip->imageOffsetY) < std::abs (strip->imageOffsetX) ? juce::Slider::TextBoxRight
                                                                           : juce::Slider::TextBoxBelow;
}

juce::Slider::SliderLayout ParamRotaryKnob::layoutFor (juce::Slider::TextEntryBoxPosition position, int width,
                                                       int height, int textBoxWidth, int textBoxHeight)
{
    const auto sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;
    // Above or below the knob, the box keeps at least 15 px of height for the knob; beside it the
    // box only has to fit the height.
    const auto h = sideways ? juce::jmin (textBoxHeight, height) : juce::jmax (0, juce::jmin (textBoxHeight, height - 15));
    // Beside the knob, 30 px of width are kept for the knob.
    const auto requested = sideways ? juce::jmax (0, juce::jmin (textBoxWidth, width - 30)) : juce::jmin (textBoxWidth, width);
    // The box gets three quarters of the requested width, and three quarters again when beside the
    // knob: a request of 60 gives 45, then 34.
    auto w = juce::roundToInt (0.75 * requested);
    if (sideways)
        w = juce::roundToInt (0.75 * w);

    juce::Slider::SliderLayout layout;
    // The knob keeps the whole area unless a case below narrows it, so in the right and above
    // cases the box lies inside the knob's area.
    layout.sliderBounds = { 0, 0, width, height };
    switch (position)
    {
        case juce::Slider::TextBoxLeft:
            layout.textBoxBounds = { 0, 0, w, h };
            // jmin keeps the knob's width from going negative when the box is wider than the
            // slider.
            layout.sliderBounds = { juce::jmin (width, w), 0, width - juce::jmin (width, w), height };
            break;
        case juce::Slider::TextBoxRight:
            // Centres the box in the part right of a height-wide square: width 120, height 80, w
            // 34 and h 20 give x = 120 - 3 - 34 = 83 and y = 30.
            layout.textBoxBounds = { width - (width - height - w) / 2 - w, (height - h) / 2, w, h };
            break;
        case juce::Slider::TextBoxBelow:
            // Width 80, height 100 and a 60 by 20 request give w 45 and h 20, so the box is at
            // (17, 80) and the knob keeps the top 80 px.
            layout.textBoxBounds = { (width - w) / 2, height - h, w, h };
            // jmin keeps the knob's height from going negative when the box is taller than the
            // slider.
            layout.sliderBounds = { 0, 0, width, height - juce::jmin (height, h) };
            break;
        case juce::Slider::TextBoxAbove:
            layout.textBoxBounds = { 0, 0, w, h };
            break;
        case juce::Slider::NoTextBox:
            break;
    }
    return layout;
}

// The slider fills the knob, and its look-and-feel places the text box inside that area.
void ParamRotaryKnob::resized() { slider->setBounds (getLocalBounds()); }
// Left empty so the base class's fixed frame or fill is not drawn; the slider draws everything.
void ParamRotaryKnob::paint (juce::Graphics&) {}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* changed)
{
    // The text comes from the slider, so it carries the slider's decimals and suffix.
    if (changed == slider.get())
        updatePopupText (slider->getTextFromValue (slider->getValue()));
}

// Gestures reach the parameter through the attachment, which listens to the slider itself.
void ParamRotaryKnob::sliderDragStarted (juce::Slider*) {}
void ParamRotaryKnob::sliderDragEnded (juce::Slider*) {}

// Runs on every value change and does nothing while no bubble is open.
void ParamRotaryKnob::updatePopupText (const juce::String& text)
{
    // The bubble is shared by all knobs: another knob's value never shows in this one's bubble.
    if (auto* bubble = getPopupDisplay(); bubble != nullptr && slider != nullptr && bubble->belongsTo (*this))
        bubble->updatePosition (text);
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& owningKnob, SliderStyle style,
                                         TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition),
      knob (owningKnob),
      lookAndFeel (std::make_unique<KnobSliderLookAndFeel>())
{
    // The slider owns its look-and-feel; the destructor clears the link before that member is
    // destroyed.
    setLookAndFeel (lookAndFeel.get());
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // The lookAndFeel member is destroyed before the Slider base, so the link is cleared here to
    // keep the base from reaching a deleted look-and-feel.
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    auto* strip = knob.getImageStrip();
    if (strip == nullptr || strip->image == nullptr)
    {
        juce::Slider::paint (g);
        return;
    }

    // The value's share of the range picks the frame: range 0 to 10 at 2.5 gives 0.25, and an
    // empty range gives the frame for 0.
    const auto span = getMaximum() - getMinimum();
    const auto proportion = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    // JUCE draws images with the opacity of the current colour, so 230 of 255 dims the frame
    // slightly while the knob is hovered or dragged.
    const auto alpha = isMouseOverOrDragging() && isEnabled() ? 230 : 255;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));
    strip->draw (g, (unsigned int) strip->getFrameForProportion (proportion), getLocalBounds().toFloat());
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // The slot is shared, so any press closes the open bubble of this kind, whichever knob it
    // belongs to.
    auto& bubble = knob.popup;
    bubble.reset();

    // Only a single click on an enabled two-step knob with toggling on; a double click goes to the
    // slider as usual.
    if (knob.clickTogglesTwoSteps && isEnabled() && e.getNumberOfClicks() == 1
        && isTwoStep (getMinimum(), getMaximum(), getInterval()))
    {
        // The toggle runs later on the message thread, and the safe pointer skips it when the
        // slider is deleted first.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KnobSlider> (this)]
        {
            if (safe != nullptr)
                safe->toggle();
        });
        // The slider never sees this press, so no drag starts and no drag gesture is sent.
        return;
    }

    // The base class starts the drag, which tells the attachment that a gesture begins.
    juce::Slider::mouseDown (e);

    // The slot was emptied above, so every press on a knob without a text box makes a new bubble.
    if (bubble == nullptr && getTextBoxPosition() == NoTextBox)
    {
        bubble = std::make_unique<PopupDisplayComponent> (knob);
        // A knob with a parent puts the bubble in that parent; otherwise it gets a temporary
        // desktop window that ignores keys and clicks.
        if (auto* parent = knob.getParentComponent())
            parent->addChildComponent (*bubble);
        else
            bubble->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses
                                 | juce::ComponentPeer::windowIgnoresMouseClicks);
        // The text and position are set before the bubble is shown, so it appears already pointing
        // at the knob.
        bubble->updatePosition (getTextFromValue (getValue()));
        bubble->setVisible (true);
    }

    // The bubble stays open while the button is held; mouseUp starts its close countdown.
    if (bubble != nullptr)
        bubble->stopTimer();
}

void ParamRotaryKnob::KnobSlider::toggle()
{
    // Any value other than the minimum counts as on: range 0 to 1 at 1 goes to 0, and at 0 goes to
    // 1.
    const auto target = getValue() != getMinimum() ? getMinimum() : getMaximum();
    // The host sees the gesture begin before the value changes and end after it; the gesture is
    // one step of the undo history.
    const ScopedDragNotification gesture (*this);
    // Synchronous, so every listener, the attachment among them, sees the new value before the
    // scope ends the gesture.
    setValue (target, juce::sendNotificationSync);
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Starts the countdown after which the bubble's timerCallback empties the shared slot and
    // closes it.
    if (auto* bubble = knob.getPopupDisplay())
        bubble->startTimer (knob.popupDelayMs);
}

//==============================================================================
juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& s)
{
    // Without a text box, JUCE's own layout is used and the callback is not asked.
    if (s.getTextBoxPosition() == juce::Slider::NoTextBox)
        return juce::LookAndFeel_V2::getSliderLayout (s);

    auto layout = layoutFor (s.getTextBoxPosition(), s.getWidth(), s.getHeight(), s.getTextBoxWidth(),
                             s.getTextBoxHeight());
    // Only a KnobSlider knows its knob, so the hook is found by a cast and may adjust the computed
    // layout last.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&s); knobSlider != nullptr && knobSlider->knob.layoutCallback)
        knobSlider->knob.layoutCallback (s, layout);
    return layout;
}

juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    // Starts from the base text box, then uses the look-and-feel font, no border and no outline
    // until editing.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (s);
    label->setFont (font);
    label->setBorderSize ({});
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, outlineColour);
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&s))
    {
        const auto& owner = knobSlider->knob;
        // The member's default colour means not set, so the palette's text colour stays unless a
        // product changes it.
        if (owner.valueTextColour != juce::Colour (0x00ffffff))
            label->setColour (juce::Label::textColourId, owner.valueTextColour);
        // A height above zero replaces the font height; the default of -1 keeps it.
        if (owner.valueTextHeight > 0.0f)
            label->setFont (label->getFont().withHeight (owner.valueTextHeight));
    }

    // While edited the value keeps its place, colour and background, with a caret and a selection
    // in its own colour.
    const auto text = label->findColour (juce::Label::textColourId);
    label->setColour (juce::Label::textWhenEditingColourId, text);
    label->setColour (juce::Label::backgroundWhenEditingColourId, label->findColour (juce::Label::backgroundColourId));
    label->setColour (juce::TextEditor::highlightedTextColourId, text);
    label->setColour (juce::TextEditor::highlightColourId, text.withAlpha (0.2f));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::CaretComponent::caretColourId, text);
    // The label builds its text editor only when editing starts, so the editor's border, indents
    // and justification are set in this hook.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setBorder ({});
            editor->setIndents (0, 0);
            editor->setJustification (label->getJustificationType());
        }
    };
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Font ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so a height set on the text box is kept when the label draws.
    return label.getFont();
}

//==============================================================================
ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (ParamRotaryKnob& owningKnob)
    : knob (owningKnob),
      font (PluginLookAndFeel::getInstance()->boldFont),
      lookAndFeel (std::make_unique<PopupLookAndFeel>())
{
    // Editable on a single click, and losing focus keeps the typed text.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});
    label.setFont (font);
    // The bubble must not close while the user types, so the timer stops; selecting all lets
    // typing replace the value.
    label.onEditorShow = [this]
    {
        stopTimer();
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->selectAll();
        }
    };
    // Typed text goes through the slider's own parsing, and the async notification lets listeners
    // run after this callback returns.
    label.onTextChange = [this]
    {
        auto& knobSlider = knob.getSlider();
        knobSlider.setValue (knobSlider.getValueFromText (label.getText()), juce::sendNotificationAsync);
    };
    // When editing ends, the close countdown starts again.
    label.onEditorHide = [this] { startTimer (knob.popupDelayMs); };
    addAndMakeVisible (label);

    // The bubble itself lets clicks pass, while its children, the label, can take them.
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    setLookAndFeel (lookAndFeel.get());
    setAllowedPlacement (knob.popupAbove ? BubbleComponent::above : BubbleComponent::below);
    // A bubble on the desktop does not share the knob's scale, so it is scaled to match the knob.
    if (knob.getParentComponent() == nullptr)
        setTransform (juce::AffineTransform::scale (juce::Component::getApproximateScaleFactorForComponent (&knob)));
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    // Clears the link before the member look-and-feel is destroyed.
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    const auto suffix = knob.getSlider().getTextValueSuffix();
    // Wide enough for a five-digit value and the suffix plus 40 px, with the suffix's width added
    // again when there is one; height is twice the font height.
    auto w = (int) std::ceil (font.getStringWidthFloat ("20000" + suffix)) + 40;
    if (suffix.isNotEmpty())
        w += (int) std::ceil (font.getStringWidthFloat (suffix));
    width = w;
    height = (int) (2.0f * font.getHeight());
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int contentWidth = 0, contentHeight = 0;
    getContentSize (contentWidth, contentHeight);
    // The label sits in the content area, inset by 4 px on each side; jmax keeps a small area from
    // giving negative sizes.
    label.setBounds ((getWidth() - contentWidth) / 2 + 4, (getHeight() - contentHeight) / 2 + 4,
                     juce::jmax (0, contentWidth - 8), juce::jmax (0, contentHeight - 8));
}

void ParamRotaryKnob::PopupDisplayComponent::updatePosition (const juce::String& newText)
{
    // Set without notification, so showing a value never fires onTextChange and feeds back into
    // the slider.
    label.setText (newText, juce::dontSendNotification);
    text = newText;
    // Re-aims the bubble at the knob, since the text and the knob's place may both have changed.
    setPosition (&knob);
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    // Holds the bubble open and starts editing its value.
    label.showEditor();
}

bool ParamRotaryKnob::PopupDisplayComponent::canModalEventBeSentToComponent (const juce::Component* target)
{
    // While this bubble is modal, events may still reach any label, so its value stays editable.
    return dynamic_cast<const juce::Label*> (target) != nullptr;
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    // Emptying the shared slot destroys this bubble, so the timer stops first and nothing touches
    // a member after the reset.
    stopTimer();
    knob.popup.reset();
}

void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                                                          const juce::Point<float>& tip,
                                                                          const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The body is shrunk by half a pixel so the 1 px stroke stays inside; the corner radius is 5,
    // and the arrow base is at most 15 px or a fifth of the body's width or height, e.g. 6 for a
    // 100 by 30 body.
    bubble.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                      juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour (panelColour);
    g.fillPath (bubble);
    g.setColour (juce::Colour (0xffe28234));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}

} // namespace cmn
