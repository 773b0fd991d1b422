/*
 * Checks the plug-in status bar from the outside: where it places its input meter, bypass switch
 * and output meter, how the switch and the two volume sliders stay in step with processor
 * parameters, how a double-click on a slider resets its level, what the meters show after real
 * audio blocks, and which frame of its image the switch draws. Each test builds a Fixture whose
 * members are constructed in declaration order, because the render manager needs the editor and
 * the bar needs all three earlier members. GestureLog listens to one parameter to count gestures,
 * and doubleClickOn builds a synthetic mouse event with a click count of two.
 */
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/PluginStatusBar.h"
#include "MessageLoop.h"
#include "processor/TestProcessor.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
/** A status bar on a processor, in an editor that is never shown. */
struct Fixture
{
    TestProcessor processor;
    juce::Component editor;
    // Must stay below editor and above bar: members are built in declaration order, so moving it
    // would hand an unconstructed editor to it or an unconstructed manager to the bar.
    juce::Render3DManager manager { editor };
    cmn::PluginStatusBar bar { processor, manager, &editor };
};

/** Counts the gestures of one parameter and the changes made inside and outside them. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    // The ternary picks which counter is incremented, so a value change is filed by whether a
    // gesture is open at that moment.
    void parameterValueChanged (int, float) override { ++(inGesture ? changesInside : changesOutside); }
    void parameterGestureChanged (int, bool starting) override
    {
        // The flag is set before counting, so changes between a begin and its end count as inside;
        // an end closes the window again.
        inGesture = starting;
        ++(starting ? begins : ends);
    }

    juce::AudioProcessorParameter& parameter;
    bool inGesture = false;
    int begins = 0, ends = 0, changesInside = 0, changesOutside = 0;
};

juce::MouseEvent doubleClickOn (juce::Component& c)
{
    // Fields in order: mouse source, zero positions and modifiers, unit pressure, zero
    // orientation, rotation and tilt, the component as both target and originator, default times,
    // a click count of 2 and no drag.
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time(), {}, juce::Time(), 2, false };
}
} // namespace

TEST (PluginStatusBar, MetersLeftAndRightWithTheSwitchAfterAGap)
{
    Fixture f;
    juce::Rectangle<int> rest;
    // The callback receives whatever area the bar leaves over after placing its own children, and
    // the lambda keeps a copy for the last check.
    f.bar.onLayoutRest = [&rest] (cmn::PluginStatusBar&, juce::Rectangle<int>& area) { rest = area; };
    f.bar.setSize (973, 30);

    const auto textWidth = cmn::PluginLookAndFeel::getInstance()->font.getStringWidthFloat ("Bypass:");
    // With a text width of, say, 40.3 the ceiling is 41 and the switch is 123 pixels wide.
    const auto switchWidth = 3 * (int) std::ceil (textWidth);

    EXPECT_EQ (f.bar.getInputMeter().getBounds(), juce::Rectangle<int> (0, 0, 180, 30));
    // The switch starts at 210, a 30-pixel gap after the 180-pixel input meter.
    EXPECT_EQ (f.bar.getBypassSwitch().getBounds(), juce::Rectangle<int> (210, 0, switchWidth, 30));
    // The output meter ends where the editor's resize corner begins.
    EXPECT_EQ (f.bar.getOutputMeter().getBounds(), juce::Rectangle<int> (763, 0, 180, 30));
    // The leftover area runs from the switch's right edge to the output meter at 763, and 763 +
    // 180 = 943 leaves 30 pixels on the right for the resize corner.
    EXPECT_EQ (rest, juce::Rectangle<int> (210 + switchWidth, 0, 763 - 210 - switchWidth, 30));

    // Narrower than its height: nothing has room.
    f.bar.setSize (20, 30);
    EXPECT_EQ (f.bar.getInputMeter().getWidth(), 0);
    EXPECT_EQ (f.bar.getOutputMeter().getWidth(), 0);
    EXPECT_EQ (f.bar.getBypassSwitch().getWidth(), 0);
}

TEST (PluginStatusBar, SwitchAndSlidersFollowTheirParametersBothWays)
{
    Fixture f;
    auto& bypass = f.bar.getBypassSwitch();
    auto& input = f.bar.getInputMeter().getVolumeSlider();
    auto& output = f.bar.getOutputMeter().getVolumeSlider();

    EXPECT_FALSE (bypass.getToggleState());
    // A click is delivered as a message.
    bypass.triggerClick();
    // The click is posted, so the parameter changes only once messages are pumped, and waitUntil
    // keeps pumping them until the predicate holds.
    EXPECT_TRUE (waitUntil ([&] { return f.processor.real ("bypass") == 1.0f; }));
    f.processor.setReal ("bypass", 0.0f);
    // The reverse direction is checked with no wait: setting the parameter must already have
    // cleared the toggle.
    EXPECT_FALSE (bypass.getToggleState());

    // The synchronous notification pushes the slider's value into the parameter before the next
    // line reads it.
    input.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (f.processor.real ("in_level"), 0.5f, 1.0e-6f);
    f.processor.setReal ("out_level", 0.25f);
    EXPECT_NEAR (output.getValue(), 0.25, 1.0e-6);

    // The attachment leaves the slider's own texts in place.
    EXPECT_EQ (output.getTextFromValue (1.0), "+6.0 dB");
}

TEST (PluginStatusBar, DoubleClickReturnsTheLevelToZeroDecibelsInOneGesture)
{
    Fixture f;
    auto& slider = f.bar.getInputMeter().getVolumeSlider();
    f.processor.setReal ("in_level", 0.3f);

    GestureLog log (f.processor.param ("in_level"));
    slider.mouseDoubleClick (doubleClickOn (slider));

    // Only the parameter's final value is compared, within a float tolerance.
    EXPECT_NEAR (f.processor.real ("in_level"), std::exp (-0.3f), 1.0e-6f);
    // One begin, one end and exactly one change inside them: the reset is a single undoable
    // gesture, not a drag of many steps.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (log.changesInside, 1);
    EXPECT_EQ (log.changesOutside, 0);
}

TEST (PluginStatusBar, MetersShowWhatTheProcessorMeasures)
{
    Fixture f;
    // The output turned all the way down from the start: its meter must stay dark.
    f.processor.setReal ("out_level", 0.0f);
    // Updates are delivered before prepareToPlay, so the processor starts with the output already
    // at zero.
    f.processor.deliverUpdates();
    f.processor.prepareToPlay (44100.0, 64);

    // Past the level smoothers' ramps, a peak in the left channel only.
    juce::MidiBuffer midi;
    // 100 blocks of 64 samples give 6400 samples, about 145 ms at 44.1 kHz.
    for (int i = 0; i < 100; ++i)
    {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        // Each block gets a single 0.5 impulse at sample 10 in the left channel; the right channel
        // stays silent.
        block.setSample (0, 10, 0.5f);
        f.processor.processBlock (block, midi);
    }

    // The meters read the processor's measurements only when updateLevels is called, so both calls
    // come before the checks.
    f.bar.getInputMeter().updateLevels();
    f.bar.getOutputMeter().updateLevels();
    EXPECT_GT (f.bar.getInputMeter().getDisplayLevel (0), 0.3f);
    EXPECT_LT (f.bar.getInputMeter().getDisplayLevel (1), 0.01f);
    EXPECT_LT (f.bar.getOutputMeter().getDisplayLevel (0), 0.01f);
}

TEST (PluginStatusBar, SwitchShowsTheFrameOfItsState)
{
    cmn::PluginStatusBar::BypassSwitch button;
    // The switch's own image must match the resource that is loaded here, and the frame is sampled
    // from it.
    const auto image = cmn::BinResManager::loadImage (64013);
    ASSERT_TRUE (button.getSwitchImage().isValid());
    ASSERT_EQ (image.getWidth(), 134);
    ASSERT_EQ (image.getHeight(), 128);

    button.setSize (160, 30);
    const auto& font = cmn::PluginLookAndFeel::getInstance()->font;
    const auto textWidth = juce::roundToInt (1.25f * std::ceil (font.getStringWidthFloat ("Bypass:")));
    // The frame is stretched into (textWidth + 2, 4, 56, 24): its middle shows the middle of the frame.
    const juce::Point<int> middle (textWidth + 2 + 28, 16);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto snapshot = button.createComponentSnapshot (button.getLocalBounds(), false);
        // Sampled at x = 67, the middle of the 134-pixel width, and at y = 32 or 96, the centres
        // of the upper and lower 64-row halves, for off and on respectively.
        const auto expected = image.getPixelAt (67, on ? 96 : 32);
        const auto actual = snapshot.getPixelAt (middle.x, middle.y);
        // A tolerance of 24 per channel absorbs the resampling when the frame is stretched into
        // its 56 × 24 box; streaming on names the failing state.
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 24) << on;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 24) << on;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 24) << on;
    }
}
