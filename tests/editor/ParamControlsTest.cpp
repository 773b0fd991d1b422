/*
 * Tests the parameter-bound controls against a TestProcessor: first the rotary knob's layout rules
 * as plain functions, then, on a real window, its text box, painting, parsing of typed text,
 * toggling for two-step ranges and its value bubble, followed by the vertical slider and the
 * switch. Window places one control on the desktop with a 20 px margin so synthetic mouse events
 * reach it. GestureLog turns a parameter's begin, value and end callbacks into one comma-separated
 * string to compare. Fixture tests skip without a display, and many steps call deliverMessages
 * because controls post their changes to the message loop instead of applying them at once.
 */
#include "EditorTestSupport.h"
#include "MessageLoop.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/ParamSwitch.h"
#include "cmn/editor/ParamVertSlider.h"
#include "processor/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using cmn::ControlImageStrip;
using cmn::ParamRotaryKnob;
using namespace editortest;

/** A window holding one control at the given size. */
struct Window : juce::Component
{
    // The window is 40 px larger each way so the control sits at (20, 20) with a margin on every
    // side.
    Window (juce::Component& c, int width, int height) : control (c)
    {
        setSize (width + 40, height + 40);
        addAndMakeVisible (control);
        control.setBounds (20, 20, width, height);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        // Messages are delivered after going on the desktop so the peer has finished showing
        // before any event is sent.
        deliverMessages();
    }
    // The control belongs to the test, so it is detached here rather than left as the child of a
    // window being destroyed.
    ~Window() override { removeAllChildren(); }

    // In window coordinates, which is where the mouse helpers aim their events.
    juce::Point<int> centre() const { return control.getBounds().getCentre(); }
    juce::Component& control;
};

/** Records a parameter's gestures and value changes in order. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Registers at construction and unregisters in the destructor, so a log must not outlive its
    // parameter.
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float value) override { entries.add ("value " + juce::String (value)); }
    void parameterGestureChanged (int, bool starting) override { entries.add (starting ? "begin" : "end"); }
    // Returns everything logged so far and clears it, so each check sees only what happened since
    // the previous take.
    juce::String take()
    {
        auto text = entries.joinIntoString (", ");
        entries.clear();
        return text;
    }
    juce::AudioProcessorParameter& parameter;
    juce::StringArray entries;
};

class ParamControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display";
    }

    TestProcessor processor;
};
} // namespace

//==============================================================================
TEST (ParamRotaryKnobLayout, TextBoxSideFollowsTheStripsOffsets)
{
    // The strip's offsets pick the side: (0, −14) and the even case (5, −5) put the text below,
    // (−25, 0) puts it to the right.
    const ControlImageStrip below ({}, 0, -14, 64, 64), right ({}, -25, 0, 64, 64), even ({}, 5, -5, 64, 64);
    EXPECT_EQ (ParamRotaryKnob::textBoxPositionFor (&below), juce::Slider::TextBoxBelow);
    EXPECT_EQ (ParamRotaryKnob::textBoxPositionFor (&right), juce::Slider::TextBoxRight);
    EXPECT_EQ (ParamRotaryKnob::textBoxPositionFor (&even), juce::Slider::TextBoxBelow);
    // Without a strip there is nothing to place text beside, so there is no text box.
    EXPECT_EQ (ParamRotaryKnob::textBoxPositionFor (nullptr), juce::Slider::NoTextBox);
}

TEST (ParamRotaryKnobLayout, TextBoxAndKnobRectangles)
{
    using S = juce::Slider;
    struct Case
    {
        const char* name;
        S::TextEntryBoxPosition position;
        int width, height;
        juce::Rectangle<int> textBox, slider;
    };
    const Case cases[] {
        { "bass", S::TextBoxRight, 91, 50, { 54, 15, 34, 20 }, { 0, 0, 91, 50 } },
        { "drive", S::TextBoxBelow, 74, 105, { 9, 85, 56, 20 }, { 0, 0, 74, 85 } },
        { "blend", S::TextBoxBelow, 57, 88, { 7, 68, 43, 20 }, { 0, 0, 57, 68 } },
        { "left", S::TextBoxLeft, 91, 50, { 0, 0, 34, 20 }, { 34, 0, 57, 50 } },
        { "above", S::TextBoxAbove, 74, 105, { 0, 0, 56, 20 }, { 0, 0, 74, 105 } },
        { "right, too narrow for text", S::TextBoxRight, 20, 50, { 35, 15, 0, 20 }, { 0, 0, 20, 50 } },
        { "below, too low for text", S::TextBoxBelow, 40, 10, { 5, 10, 30, 0 }, { 0, 0, 40, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Below, the box is 20 px high at the bottom, centred across, and the knob keeps the rest
        // of the height (105 − 20 = 85 for drive); above, the knob keeps its full height. When
        // there is no room the box shrinks to zero width or height instead of going negative.
        const auto layout = ParamRotaryKnob::layoutFor (c.position, c.width, c.height, 80, 20);
        EXPECT_EQ (layout.textBoxBounds, c.textBox);
        EXPECT_EQ (layout.sliderBounds, c.slider);
    }
}

TEST (ParamRotaryKnobLayout, TwoStepRanges)
{
    struct Case
    {
        double minimum, maximum, interval;
        bool twoStep;
    };
    const Case cases[] {
        { 0, 1, 1, true },   { 0, 100, 1, false }, { 0, 2, 1, false },  { 0, 1, 0.8, true },
        { 0, 1, 0.6, false }, { 0, 1, 0, false },  { 0, 0, 0, false },  { 0, 1, -1, false },
    };
    // A range is two-step when a positive interval leaves one step: 1 / 0.8 = 1.25 counts and 1 /
    // 0.6 ≈ 1.67 does not. A zero or negative interval, or an empty range, never counts.
    for (const auto& c : cases)
        EXPECT_EQ (ParamRotaryKnob::isTwoStep (c.minimum, c.maximum, c.interval), c.twoStep)
            << c.minimum << ".." << c.maximum << " by " << c.interval;
}

//==============================================================================
TEST_F (ParamControlsTest, KnobWithAStripWritesItsValueInTheLookAndFeelsFont)
{
    struct Case
    {
        int offsetX, offsetY, width, height;
        juce::Rectangle<int> textBox;
    };
    for (const auto& c : { Case { 0, -14, 74, 105, { 9, 85, 56, 20 } }, Case { -25, 0, 91, 50, { 54, 15, 34, 20 } } })
    {
        // Each case puts the text on a different side, so both the below and right layouts are
        // checked on a real control.
        ParamRotaryKnob knob (processor, processor.param ("drive"), new ControlImageStrip ({}, c.offsetX, c.offsetY, 64, 64));
        knob.valueTextColour = juce::Colours::black;
        // Called so that the colour set just above reaches the text box before it is read.
        knob.getSlider().lookAndFeelChanged();
        knob.setBounds (0, 0, c.width, c.height);

        auto* label = textBoxOf (knob.getSlider());
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), c.textBox);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::black);
        EXPECT_EQ (label->getFont().getHeight(), cmn::PluginLookAndFeel::getInstance()->font.getHeight());
        // The drive parameter starts at 50, which the box must show without any interaction.
        EXPECT_EQ (label->getText(), "50");
        EXPECT_FALSE (knob.isOpaque());
    }
    // Without a strip there is no text box, and the control is opaque.
    ParamRotaryKnob plain (processor, processor.param ("drive"), nullptr);
    EXPECT_EQ (textBoxOf (plain.getSlider()), nullptr);
    EXPECT_TRUE (plain.isOpaque());
}

TEST_F (ParamControlsTest, AValueBeingEditedKeepsItsLookWithAVisibleCaret)
{
    ParamRotaryKnob knob (processor, processor.param ("drive"), new ControlImageStrip ({}, 0, -14, 64, 64));
    knob.valueTextColour = juce::Colours::black;
    knob.getSlider().lookAndFeelChanged();
    Window window (knob, 74, 105);
    auto* label = textBoxOf (knob.getSlider());
    ASSERT_NE (label, nullptr);

    // Where the text's ink lies and how much of it there is; anything opaque but not ink is a
    // background. The outline shown while editing is left out.
    struct Ink
    {
        juce::Point<float> centre;
        int pixels = 0, background = 0;
    };
    // Dark, mostly opaque pixels count as ink and their positions are averaged; other opaque
    // pixels count as background. The outer 2 px are cut off to leave out the editing outline.
    auto inkOf = [&]
    {
        const auto image = label->createComponentSnapshot (label->getLocalBounds().reduced (2), true, 1.0f);
        Ink ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() > 128 && c.getBrightness() < 0.3f)
                {
                    ink.centre += { (float) x, (float) y };
                    ++ink.pixels;
                }
                else if (c.getAlpha() > 128)
                {
                    ++ink.background;
                }
            }
        // The divisor is at least 1 so a label with no ink gives the origin instead of dividing by
        // zero.
        ink.centre /= (float) juce::jmax (1, ink.pixels);
        return ink;
    };

    const auto shown = inkOf();
    // Without a fair amount of ink, the comparisons below would prove nothing.
    ASSERT_GT (shown.pixels, 10);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "50");
    EXPECT_TRUE (editor->isCaretVisible());
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId, true), juce::Colours::black);
    EXPECT_EQ (editor->getFont().getHeight(), label->getFont().getHeight());

    // Without the selection and the caret, the text being edited looks as the text shown.
    editor->setHighlightedRegion ({});
    editor->setCaretVisible (false);
    const auto edited = inkOf();
    // The background must match exactly, the amount of ink within a fifth, and its centre within 1
    // px, so the edited text sits where the shown text did.
    EXPECT_EQ (edited.background, shown.background);
    EXPECT_NEAR (edited.pixels, shown.pixels, shown.pixels / 5);
    EXPECT_NEAR (edited.centre.x, shown.centre.x, 1.0f);
    EXPECT_NEAR (edited.centre.y, shown.centre.y, 1.0f);
    // Passing true discards the edit, leaving the value as it was.
    label->hideEditor (true);
}

TEST_F (ParamControlsTest, TypedTextThatIsNoNumberLeavesTheValueAsItWas)
{
    ParamRotaryKnob boxed (processor, processor.param ("drive"), new ControlImageStrip ({}, 0, -14, 64, 64));
    boxed.setBounds (0, 0, 74, 105);
    auto* box = textBoxOf (boxed.getSlider());
    ASSERT_NE (box, nullptr);

    struct Case
    {
        const char* typed;
        float value; // what the knob holds after 70
    };
    // Text that does not start as a number leaves 70; a leading space, a trailing unit and an
    // exponent form are still read as numbers.
    for (const auto& c : { Case { "abc", 70.0f }, Case { "", 70.0f }, Case { "-", 70.0f }, Case { "x12", 70.0f },
                           Case { "25", 25.0f }, Case { " 30", 30.0f }, Case { "40 %", 40.0f }, Case { ".9e2", 90.0f } })
    {
        // Reset before every case, with messages delivered, so the box shows 70 before the text is
        // typed.
        processor.setReal ("drive", 70.0f);
        deliverMessages();
        // A synchronous notification makes the slider act on the text before the value is read.
        box->setText (c.typed, juce::sendNotificationSync);
        deliverMessages();
        EXPECT_EQ (processor.real ("drive"), c.value) << '"' << c.typed << '"';
        // The box shows the value the knob has, not the text that was refused.
        EXPECT_EQ (box->getText(), juce::String (c.value)) << '"' << c.typed << '"';
    }

    // The same in the value bubble of a knob without a strip.
    auto& drive = processor.param ("drive");
    ParamRotaryKnob plain (processor, drive, nullptr);
    Window window (plain, 64, 64);
    processor.setReal ("drive", 70.0f);
    // Pressing a knob that has no strip opens its bubble; the release at the end closes the
    // gesture.
    sendMouse (window, window.centre(), juce::ModifierKeys::leftButtonModifier, nextGestureTime());
    auto* bubble = plain.getPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    bubble->getLabel().setText ("abc", juce::sendNotificationSync);
    deliverMessages();
    EXPECT_EQ (processor.real ("drive"), 70.0f);
    sendMouse (window, window.centre(), {}, nextGestureTime());
}

TEST_F (ParamControlsTest, DecimalsOnlyUpToARangeEndingBelowEleven)
{
    // The end is rounded to the nearest integer, ties to even: 10.5 counts as 10, 10.6 as 11.
    for (const auto& [end, decimals] : { std::pair (10.0f, true), std::pair (10.5f, true), std::pair (10.6f, false),
                                        std::pair (11.0f, false), std::pair (100.0f, false) })
    {
        juce::AudioParameterFloat parameter ({ "x", 1 }, "X", { 0.0f, end, 0.01f }, 1.0f);
        ParamRotaryKnob knob (processor, parameter, nullptr);
        EXPECT_EQ (knob.getSlider().getNumDecimalPlacesToDisplay() > 0, decimals) << end;
        // The rounding only decides whether decimals are shown; the slider's maximum stays exactly
        // at the end given.
        EXPECT_EQ (knob.getSlider().getMaximum(), end);
    }
}

TEST_F (ParamControlsTest, KnobPaintsTheFrameOfItsValue)
{
    // The pointer is kept so the expected frame can be drawn with the same strip after the knob
    // has been given it.
    auto* strip = new ControlImageStrip ({}, 0, -14, 64, 64);
    ParamRotaryKnob knob (processor, processor.param ("drive"), strip);
    knob.setBounds (0, 0, 74, 105);
    ASSERT_NE (strip->image, nullptr);

    for (const auto value : { 0.0f, 37.0f, 100.0f })
    {
        SCOPED_TRACE (value);
        processor.setReal ("drive", value);
        juce::Image painted (juce::Image::ARGB, 74, 105, true), expected (juce::Image::ARGB, 74, 105, true);
        {
            juce::Graphics g (painted);
            knob.getSlider().paint (g);
        }
        {
            juce::Graphics g (expected);
            // Drive runs from 0 to 100 here, so 37 maps to proportion 0.37 and to whatever frame
            // the strip gives for it.
            strip->draw (g, (unsigned int) strip->getFrameForProportion (value / 100.0), { 74.0f, 105.0f });
        }
        // Every third pixel is sampled, and ASSERT stops at the first mismatch instead of
        // reporting thousands.
        for (int y = 0; y < 105; y += 3)
            for (int x = 0; x < 74; x += 3)
                ASSERT_EQ (painted.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << "," << y;
    }
}

TEST_F (ParamControlsTest, ClickOnATwoStepKnobIsOneCompleteGestureAndOneUndoStep)
{
    auto& bypass = processor.param ("bypass");
    ParamRotaryKnob knob (processor, bypass, new ControlImageStrip ({}, 0, -14, 64, 64));
    Window window (knob, 74, 105);
    GestureLog log (bypass);
    // Cleared so the undo checks below count only this test's clicks.
    processor.undoManager.clearUndoHistory();

    click (window, window.centre());
    // The toggle is posted, so the value changes only once messages are delivered.
    EXPECT_EQ (bypass.getValue(), 0.0f) << "the toggle is posted";
    deliverMessages();
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_EQ (log.take(), "begin, value 1, end");

    // Two more clicks before the loop runs: each its own gesture and its own undo step.
    click (window, window.centre());
    click (window, window.centre());
    deliverMessages();
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_EQ (log.take(), "begin, value 0, end, begin, value 1, end");

    // Three undos walk back through the three toggles (to 0, 1, then 0) and leave no step.
    for (const auto expected : { 0.0f, 1.0f, 0.0f })
    {
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_EQ (bypass.getValue(), expected);
    }
    EXPECT_FALSE (processor.undoManager.canUndo());

    // A drag changes nothing beyond its press.
    log.take();
    // Starting from 0 after the undos, the press toggles to 1, and moving the mouse adds nothing
    // further.
    drag (window, window.centre(), window.centre() + juce::Point<int> (0, -60));
    deliverMessages();
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_EQ (log.take(), "begin, value 1, end");
}

TEST_F (ParamControlsTest, KnobsWithoutTwoStepsAreDraggedNotToggled)
{
    // "in_level" has no interval: nothing divides by it and a click does not toggle.
    for (const auto* id : { "in_level", "drive" })
    {
        SCOPED_TRACE (id);
        auto& parameter = processor.param (id);
        ParamRotaryKnob knob (processor, parameter, new ControlImageStrip ({}, 0, -14, 64, 64));
        Window window (knob, 74, 105);
        const auto before = parameter.getValue();
        // A two-step range is needed for a click to toggle; these knobs must keep their value.
        click (window, window.centre());
        deliverMessages();
        EXPECT_EQ (parameter.getValue(), before);

        // Created only after the click, so the log holds just the drag's gesture.
        GestureLog log (parameter);
        drag (window, window.centre(), window.centre() + juce::Point<int> (0, -40));
        EXPECT_GT (parameter.getValue(), before);
        EXPECT_TRUE (log.take().startsWith ("begin, value"));
        // take has cleared the log, so nothing is left in it.
        EXPECT_EQ (log.entries.size(), 0);
    }
}

TEST_F (ParamControlsTest, ValueBubbleOnlyForKnobsWithoutAStrip)
{
    auto& drive = processor.param ("drive");
    {
        ParamRotaryKnob knob (processor, drive, new ControlImageStrip ({}, 0, -14, 64, 64));
        Window window (knob, 74, 105);
        click (window, window.centre());
        // A knob with a strip shows its value in its text box, so clicking it opens no bubble.
        EXPECT_EQ (knob.getPopupDisplay(), nullptr);
    }

    auto knob = std::make_unique<ParamRotaryKnob> (processor, drive, nullptr);
    Window window (*knob, 64, 64);
    const auto t = nextGestureTime();
    // Press and release share one time base, 10 ms apart, so they form a single gesture.
    sendMouse (window, window.centre(), juce::ModifierKeys::leftButtonModifier, t);
    auto* bubble = knob->getPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getText(), "50");
    // The bubble is added to the top-level window, not to the knob.
    EXPECT_EQ (bubble->getParentComponent(), &window);
    EXPECT_FALSE (bubble->isTimerRunning());

    sendMouse (window, window.centre(), {}, t + 10);
    // The bubble stays while the mouse is held and starts a 2000 ms timer on release.
    EXPECT_TRUE (bubble->isTimerRunning());
    EXPECT_EQ (bubble->getTimerInterval(), 2000);

    // Typing a value sets the knob, and with it the parameter.
    bubble->getLabel().setText ("70", juce::sendNotificationSync);
    deliverMessages();
    EXPECT_EQ (processor.real ("drive"), 70.0f);
    EXPECT_EQ (bubble->getText(), "70");

    // Another knob's value never shows in this knob's bubble.
    ParamRotaryKnob other (processor, processor.param ("bass"), nullptr);
    processor.setReal ("bass", 12.0f);
    EXPECT_EQ (bubble->getText(), "70");
    EXPECT_TRUE (bubble->belongsTo (*knob));

    // Calling the timer's callback directly stands in for waiting two seconds; it removes the
    // bubble from the knob.
    bubble->timerCallback();
    EXPECT_EQ (knob->getPopupDisplay(), nullptr);

    // Deleting the knob takes its bubble with it.
    sendMouse (window, window.centre(), juce::ModifierKeys::leftButtonModifier, nextGestureTime());
    // A SafePointer turns null when its component is deleted, which shows that the bubble went
    // with the knob.
    juce::Component::SafePointer<juce::Component> shown (knob->getPopupDisplay());
    ASSERT_NE (shown, nullptr);
    knob.reset();
    EXPECT_EQ (shown, nullptr);
}

TEST_F (ParamControlsTest, VerticalSliderTakesEveryPress)
{
    auto& bypass = processor.param ("bypass");
    cmn::ParamVertSlider slider (processor, bypass, nullptr);
    Window window (slider, 30, 120);
    // Pressed near the top twice: the slider sets its value from the position each time, where a
    // knob would have toggled back.
    for (int i = 0; i < 2; ++i)
    {
        // y = 25 is 5 px into a slider that starts at 20, close to its top end, which gives 1 each
        // time.
        click (window, { window.centre().x, 25 });
        deliverMessages();
        EXPECT_EQ (bypass.getValue(), 1.0f);
    }
    EXPECT_EQ (slider.getSlider().getSliderStyle(), juce::Slider::LinearVertical);
}

TEST_F (ParamControlsTest, SwitchFollowsItsParameterAndPaintsItsFrame)
{
    auto& bypass = processor.param ("bypass");
    auto* strip = new ControlImageStrip ({}, 0, 0, 64, 64);
    cmn::ParamSwitch control (processor, bypass, strip);
    control.setBounds (0, 0, 40, 40);

    auto paintedMatchesFrame = [&] (unsigned int frame)
    {
        juce::Image painted (juce::Image::ARGB, 40, 40, true), expected (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (painted);
            control.getButton().paintButton (g, false, false);
        }
        {
            juce::Graphics g (expected);
            strip->draw (g, frame, { 40.0f, 40.0f });
        }
        // Two sample points are compared, chosen where frames 0 and 1 differ, so a wrong frame
        // fails.
        return painted.getPixelAt (20, 5) == expected.getPixelAt (20, 5) && painted.getPixelAt (30, 20) == expected.getPixelAt (30, 20);
    };

    EXPECT_TRUE (paintedMatchesFrame (0));
    EXPECT_FALSE (paintedMatchesFrame (1));
    // The click is posted, so the parameter changes only after messages are delivered.
    control.getButton().triggerClick();
    deliverMessages();
    EXPECT_EQ (bypass.getValue(), 1.0f);
    EXPECT_TRUE (paintedMatchesFrame (1));
    EXPECT_FALSE (paintedMatchesFrame (0));
    // A change made on the processor side reaches the button through the loop as well.
    processor.setReal ("bypass", 0.0f);
    deliverMessages();
    EXPECT_FALSE (control.getButton().getToggleState());
}
