/*
 * Checks the editor that the processor creates: its opening size from the stored state, the front
 * panel's knobs and their parameter bindings, the size and panel position carried through the host
 * state, the spectrum's styles, where captions, labels and the level bubble fall, the power lamp's
 * rendering against bypass, and that no frames are drawn while the device runs in silence. Each
 * test builds a fresh processor, makes an editor from it with createEditor or the support
 * library's openEditor, and compares rectangles after converting them into the editor's own
 * coordinates. The fixture skips every test when no display is present.
 */
#include "AudioThread.h"
#include "editor/EditorTestSupport.h"
#include "editor/FrameCounter.h"
#include "product/FathomrigCtrlPanel.h"
#include "product/FathomrigEditor.h"
#include "product/FathomrigProcessor.h"
#include "cmn/editor/ParamRotaryKnob.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/meters/SpectrumPanel.h"
#include "cmn/meters/VUMeter.h"
#include "cmn/editor/PluginStatusBar.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;

// Defaults to the VST3 wrapper; the tests that expect standalone sizes pass wrapperType_Standalone
// explicitly.
std::unique_ptr<FathomrigProcessor> makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    return editortest::makeProcessor<FathomrigProcessor> (type);
}

std::unique_ptr<FathomrigEditor> createEditor (FathomrigProcessor& processor)
{
    // The dynamic_cast yields null if the processor's editor is some other type, which is why
    // several tests assert non-null before using it; the caller owns the editor.
    return std::unique_ptr<FathomrigEditor> (dynamic_cast<FathomrigEditor*> (processor.createEditor()));
}

/** The processor's state with the other state's attributes replaced. */
juce::MemoryBlock stateWith (FathomrigProcessor& processor, const juce::NamedValueSet& attributes)
{
    // Starts from the processor's current state, so every other attribute and parameter keeps its
    // present value.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // Assumes the state parses and holds an otherState child; each attribute is written as a
    // string, so a width of 1200 is stored as "1200".
    auto* other = xml->getChildByName ("otherState");
    for (const auto& attribute : attributes)
        other->setAttribute (attribute.name, attribute.value.toString());
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

class FathomrigEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp stops the test body from running, so no test below needs its own
        // display check.
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display";
    }
};
} // namespace

TEST_F (FathomrigEditorTest, OpensAtTheStoredSizeRaisedToItsLimits)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        int storedWidth, storedHeight;
        int width, height;
    };
    // A width of -1 means no size is stored. The cases show the limits: 800 x 300 is raised to 973
    // x 406, and a standalone editor stored at 1000 x 500 keeps its width but opens 600 high.
    const Case cases[] {
        { "fresh plug-in", juce::AudioProcessor::wrapperType_VST3, -1, -1, 973, 480 },
        { "fresh standalone", juce::AudioProcessor::wrapperType_Standalone, -1, -1, 973, 600 },
        { "stored", juce::AudioProcessor::wrapperType_VST3, 1200, 700, 1200, 700 },
        { "stored too small", juce::AudioProcessor::wrapperType_VST3, 800, 300, 973, 406 },
        { "stored, standalone", juce::AudioProcessor::wrapperType_Standalone, 1000, 500, 1000, 600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.type);
        // Without a stored size the processor's state is left exactly as created.
        if (c.storedWidth > 0)
        {
            // The stored width and height travel as the otherState attributes wnd.x and wnd.y.
            const auto state = stateWith (*processor, { { "wnd.x", c.storedWidth }, { "wnd.y", c.storedHeight } });
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        auto editor = createEditor (*processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_TRUE (editor->isResizable());
        // A stored size is replaced by the one used; without one, opening stores nothing.
        EXPECT_EQ (processor->editorWidth.load(), c.storedWidth > 0 ? c.width : -1);
        EXPECT_EQ (processor->editorHeight.load(), c.storedWidth > 0 ? c.height : -1);
    }
}

TEST_F (FathomrigEditorTest, FrontPanelHoldsSevenKnobsInTheirPlaces)
{
    auto processor = makeProcessor();
    auto editor = createEditor (*processor);
    auto* panel = editor->getControlPanel();
    ASSERT_NE (panel, nullptr);
    // Panel bounds at the default 973-wide editor; the knob bounds below are relative to this
    // panel.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (60, 30, 853, 206));

    struct Knob
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // Listed in the order the panel holds its controls, which the loop compares index by index.
    const Knob expected[] {
        { "drive", { 54, 70, 74, 105 } },    { "blend", { 168, 89, 57, 88 } },     { "bass", { 279, 124, 91, 50 } },
        { "middle", { 380, 124, 91, 50 } },  { "treble", { 480, 124, 91, 50 } },   { "presence", { 580, 124, 91, 50 } },
        { "level", { 726, 70, 74, 105 } },
    };
    const auto& controls = panel->getControls();
    ASSERT_EQ (controls.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (controls[i]);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->parameterID, expected[i].id);
        EXPECT_EQ (knob->getBounds(), expected[i].bounds);
        auto* text = textBoxOf (knob->getSlider());
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (text->findColour (juce::Label::textColourId), juce::Colours::black);

        // Bound both ways to its parameter.
        auto* parameter = processor->parameters.getParameter (expected[i].id);
        // A normalised 0.37 must show as 37 on the slider, so each knob's slider spans 0 to 100
        // over the parameter's range.
        parameter->setValueNotifyingHost (0.37f);
        EXPECT_EQ (knob->getSlider().getValue(), 37.0);
        // Synchronous notification makes the slider write the parameter before the next line reads
        // it; 81 must come back as exactly 0.81f.
        knob->getSlider().setValue (81.0, juce::sendNotificationSync);
        EXPECT_EQ (parameter->getValue(), 0.81f);
    }

    // Resized, every knob keeps its fractions of the panel.
    panel->setSize (1706, 412);
    for (int i = 0; i < 7; ++i)
    {
        const auto& place = FathomrigCtrlPanel::knobPlaces[i];
        // Each expected rectangle is the place's fractions of the doubled 1706 x 412 panel,
        // rounded outwards: floor for left and top, ceil for right and bottom.
        const auto left = (int) std::floor (1706 * place.x), top = (int) std::floor (412 * place.y);
        const auto right = (int) std::ceil (1706 * place.width + 1706 * place.x);
        const auto bottom = (int) std::ceil (412 * place.height + 412 * place.y);
        EXPECT_EQ (controls[i]->getBounds(), juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom))
            << place.parameterId;
    }
}

TEST_F (FathomrigEditorTest, SizeAndPanelPositionSurviveTheHostState)
{
    auto source = makeProcessor();
    {
        auto editor = createEditor (*source);
        // Putting the editor on the desktop and pumping messages gives it a peer, so the drag
        // below arrives as real mouse events.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pump (30);
        editor->setSize (1100, 650);
        auto* panel = editor->getControlPanel();
        // The drag starts from the panel's centre so that it grabs the panel itself and not a knob
        // edge.
        const auto from = panel->getBounds().getCentre();
        drag (*editor, from, from + juce::Point<int> (-50, 120));
        // After the resize to 1100 wide the panel sits at x 124; the drag moves it 50 left to 74
        // and 120 down from its y of 30 to 150.
        EXPECT_EQ (panel->getPosition(), juce::Point<int> (124 - 50, 150));
    }
    // The editor has been destroyed by now, so the size and position read here are only what the
    // processor kept.
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto target = makeProcessor();
    target->setStateInformation (state.getData(), (int) state.getSize());
    auto editor = createEditor (*target);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1100, 650));
    // A new editor on the restored state reproduces both the window size and the dragged panel
    // position.
    EXPECT_EQ (editor->getControlPanel()->getPosition(), juce::Point<int> (74, 150));
    EXPECT_EQ (target->controlPanelX.load(), source->controlPanelX.load());
    EXPECT_EQ (target->controlPanelY.load(), source->controlPanelY.load());
}

TEST_F (FathomrigEditorTest, ContentIsTheSpectrumWithTheInputFilledAndTheOutputStroked)
{
    auto processor = makeProcessor();
    auto editor = createEditor (*processor);
    auto* panel = dynamic_cast<cmn::SpectrumPanel*> (editor->getContentPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getSpectrum(), nullptr);
    // The content starts below the 30-pixel top bar and is 420 high, so with the 30-pixel status
    // bar at y 450 the three fill the 480-pixel editor.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 30, 973, 420));

    const auto input = panel->getSpectrum()->getSpectrumStyle (true);
    EXPECT_EQ (input.lineColour, juce::Colour (0xff3e82a6));
    // The input fill is the line colour with reduced alpha; the output has no fill flags and a
    // thicker line.
    EXPECT_EQ (input.fillColour, juce::Colour (0xbf3e82a6));
    EXPECT_EQ (input.lineWidth, 1.0f);
    EXPECT_EQ (input.fillFlags, 10);

    const auto output = panel->getSpectrum()->getSpectrumStyle (false);
    EXPECT_EQ (output.lineColour, juce::Colour (0xffffcc02));
    EXPECT_EQ (output.lineWidth, 2.0f);
    EXPECT_EQ (output.fillFlags, 0);

    // The bars around it are the framework's.
    EXPECT_NE (editor->getToolbar(), nullptr);
    EXPECT_EQ (editor->getStatusBar()->getBounds(), juce::Rectangle<int> (0, 450, 973, 30));
}

TEST_F (FathomrigEditorTest, CaptionsStayClearOfThePanelsOpeningPlace)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        int width, height;
    };
    const Case cases[] {
        { "plug-in, default size", juce::AudioProcessor::wrapperType_VST3, -1, -1 },
        { "plug-in, smallest", juce::AudioProcessor::wrapperType_VST3, 973, 406 },
        { "standalone, default size", juce::AudioProcessor::wrapperType_Standalone, -1, -1 },
        { "large", juce::AudioProcessor::wrapperType_VST3, 1600, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.type);
        auto editor = createEditor (*processor);
        if (c.width > 0)
            editor->setSize (c.width, c.height);
        auto* spectrum = dynamic_cast<cmn::SpectrumPanel*> (editor->getContentPanel())->getSpectrum();
        const auto panel = editor->getControlPanel()->getBounds();
        // Converts the plot area from the spectrum's coordinates into the editor's, where the
        // control panel's bounds also live.
        const auto plot = editor->getLocalArea (spectrum, spectrum->getPlotArea());
        // The same bold font and caption height the spectrum paints with, so the measured width
        // matches the painted text.
        const auto font = cmn::PluginLookAndFeel::getInstance()->boldFont.withHeight (spectrum->captionFontHeight);

        const auto captions = spectrum->getCaptions();
        ASSERT_EQ (captions.size(), 2);
        for (const auto& caption : captions)
        {
            // The text as painted: top right in its area.
            const auto area = editor->getLocalArea (spectrum, caption.area);
            // Width is rounded up so that the rectangle covers every painted pixel, then placed
            // flush with the caption area's right edge and top.
            const auto textWidth = (int) std::ceil (font.getStringWidthFloat (caption.text));
            const juce::Rectangle<int> text (area.getRight() - textWidth, area.getY(), textWidth,
                                             (int) std::ceil (font.getHeight()));
            EXPECT_FALSE (text.intersects (panel)) << caption.text << " at " << text.toString();
            EXPECT_TRUE (plot.contains (text)) << caption.text << " at " << text.toString();
        }
    }
}

TEST_F (FathomrigEditorTest, ThePanelDraggedDownStopsAboveTheFrequencyLabels)
{
    for (const auto size : { juce::Point<int> (973, 480), juce::Point<int> (973, 406), juce::Point<int> (1600, 1000) })
    {
        SCOPED_TRACE (size.toString());
        auto processor = makeProcessor();
        auto editor = createEditor (*processor);
        editor->setSize (size.x, size.y);
        auto* content = dynamic_cast<cmn::SpectrumPanel*> (editor->getContentPanel());
        auto* spectrum = content->getSpectrum();
        auto* panel = editor->getControlPanel();

        // Where a drag far past the bottom takes the panel.
        editor->moveControlPanelTo (editor->localPointToGlobal (juce::Point<int> (size.x / 2, 10 * size.y)));
        // That lowest position is stored as the fraction 1.0, and the panel's bottom then meets
        // the spectrum's bottom.
        EXPECT_EQ (processor->controlPanelY.load(), 1.0f);
        EXPECT_EQ (panel->getBottom(), editor->getLocalArea (content, spectrum->getBounds()).getBottom());

        int frequencyLabels = 0;
        for (const auto& label : cmn::SpectrumPanel::layoutLabels (spectrum->getBounds(), spectrum->getPlotArea(),
                                                                   spectrum->getLevelLabels(), processor->bandFrequencies,
                                                                   spectrum->showSpectrum, spectrum->hasAnyCurve))
        {
            // Only frequency labels matter here; level labels lie at the sides.
            if (! label.text.endsWith ("Hz"))
                continue;
            ++frequencyLabels;
            const auto area = editor->getLocalArea (content, label.area);
            EXPECT_FALSE (area.intersects (panel->getBounds())) << label.text << " at " << area.toString();
        }
        // Guards against the loop passing because no frequency label was laid out at all.
        EXPECT_GT (frequencyLabels, 0);
        // Saves pictures for a person to inspect; nothing is checked by it.
        saveShots (*editor, "panel-at-the-bottom-" + size.toString());
    }
}

TEST_F (FathomrigEditorTest, TheLevelBubblePointsAtTheThumbFromBesideItClearOfTheLabels)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    auto& fathomrig = dynamic_cast<FathomrigEditor&> (*editor);
    auto* content = dynamic_cast<cmn::SpectrumPanel*> (fathomrig.getContentPanel());
    auto* spectrum = content->getSpectrum();
    auto* bar = fathomrig.getStatusBar();

    struct Case
    {
        const char* name;
        bool input;
        double value;
    };
    // Covers both ends of each fader and the input's 0 dB point, so the bubble is tried at the
    // top, middle and bottom of the bar.
    const Case cases[] {
        { "input at -inf", true, 0.0 }, { "input at 0 dB", true, cmn::LevelFader::zeroDbPosition() },
        { "input at +6 dB", true, 1.0 }, { "output at -inf", false, 0.0 }, { "output at +6 dB", false, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& slider = (c.input ? bar->getInputMeter() : bar->getOutputMeter()).getVolumeSlider();
        slider.setValue (c.value, juce::sendNotificationSync);
        const auto thumb = editor->getLocalArea (&slider, slider.getThumbBounds().getSmallestIntegerContainer());

        // Pressed on the thumb, the slider shows its value in a bubble.
        sendMouse (*editor, thumb.getCentre(), {}, nextGestureTime());
        sendMouse (*editor, thumb.getCentre(), juce::ModifierKeys::leftButtonModifier, nextGestureTime());
        auto* bubble = slider.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr);
        const auto area = editor->getLocalArea (bubble->getParentComponent(), bubble->getBoundsInParent());

        // Beside the thumb, the arrow's few pixels away, level with it and no higher than the bar.
        const auto gapRight = area.getX() - thumb.getRight(), gapLeft = thumb.getX() - area.getRight();
        // The bubble may sit on either side of the thumb, with at most 8 pixels between them for
        // the arrow.
        EXPECT_TRUE ((gapRight >= 0 && gapRight <= 8) || (gapLeft >= 0 && gapLeft <= 8)) << area.toString() << " thumb " << thumb.toString();
        EXPECT_GE (area.getY(), bar->getY());
        EXPECT_LE (area.getBottom(), bar->getBottom());
        // Vertically centred on the thumb to within one pixel.
        EXPECT_NEAR (area.getCentreY(), thumb.getCentreY(), 1);
        EXPECT_TRUE (editor->getLocalBounds().contains (area)) << area.toString();
        saveShots (*editor, juce::String ("level-bubble-") + c.name);

        for (const auto& label : cmn::SpectrumPanel::layoutLabels (spectrum->getBounds(), spectrum->getPlotArea(),
                                                                   spectrum->getLevelLabels(), processor->bandFrequencies,
                                                                   spectrum->showSpectrum, spectrum->hasAnyCurve))
            EXPECT_FALSE (editor->getLocalArea (content, label.area).intersects (area)) << label.text;

        // Releasing and pumping messages lets the bubble close before the next case presses again.
        sendMouse (*editor, thumb.getCentre(), {}, nextGestureTime());
        pump (20);
    }

    // Not a check: the front panel with a knob's value being edited, for a person to look at.
    auto* drive = dynamic_cast<cmn::ParamRotaryKnob*> (fathomrig.getControlPanel()->getControls()[0]);
    if (auto* text = textBoxOf (drive->getSlider()))
    {
        text->showEditor();
        if (auto* edited = text->getCurrentTextEditor())
            edited->setHighlightedRegion ({ 1, 2 });
        saveShots (*editor, "knob-value-edited");
        text->hideEditor (true);
    }
}

TEST_F (FathomrigEditorTest, PowerLampIsLitWhileTheAmplifierWorks)
{
    auto processor = makeProcessor();
    auto editor = createEditor (*processor);
    auto* panel = dynamic_cast<FathomrigCtrlPanel*> (editor->getControlPanel());
    ASSERT_NE (panel, nullptr);
    // Rounded out to whole pixels so the snapshot contains the entire lens.
    const auto lens = FathomrigCtrlPanel::lampBounds (panel->getWidth(), panel->getHeight()).getSmallestIntegerContainer();

    // The brightest pixel inside the lens and its mean red, at twice the size as on a 2x display.
    const auto lamp = [&]
    {
        // Rendered at scale 2, so the image is twice the lens size in each direction.
        const auto image = panel->createComponentSnapshot (lens, false, 2.0f);
        const auto centre = image.getBounds().toFloat().getCentre();
        // Only pixels inside a disc of 0.4 times the image width are counted, which keeps the lens
        // rim and the panel around it out of the averages.
        const auto radius = 0.4f * (float) image.getWidth();
        float brightest = 0.0f, red = 0.0f;
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) < radius)
                {
                    const auto colour = image.getPixelAt (x, y);
                    brightest = juce::jmax (brightest, colour.getBrightness());
                    red += (float) colour.getRed();
                    ++n;
                }
        return std::pair (brightest, red / (float) n);
    };

    auto* bypass = processor->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_TRUE (panel->isLampLit());
    const auto [litBrightest, litRed] = lamp();

    bypass->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (panel->isLampLit());
    const auto [darkBrightest, darkRed] = lamp();
    EXPECT_GT (litBrightest, 0.9f);
    EXPECT_GT (litRed, 180.0f);
    EXPECT_LT (darkRed, 120.0f);
    EXPECT_LT (darkBrightest, 0.6f);

    bypass->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (panel->isLampLit());
    // Switching bypass off again must restore exactly the lit rendering, not merely a bright one.
    EXPECT_EQ (lamp().second, litRed);
}

TEST_F (FathomrigEditorTest, DrawsNoFrameWhileTheDeviceRunsInSilence)
{
    auto processor = makeProcessor();
    // The device runs first, as a host's does, so the editor makes its analysers.
    AudioThread audio (*processor);
    audio.sounding = false;
    auto editor = openEditor (*processor);
    auto* shell = dynamic_cast<cmn::PluginEditor*> (editor.get());
    ASSERT_NE (shell, nullptr);
    // The counter follows the editor's render manager; its tiny 2 x 2 size keeps it out of the way
    // of anything being checked.
    editortest::FrameCounter counter (shell->getRenderManager());
    counter.setBounds (0, 0, 2, 2);
    editor->addAndMakeVisible (counter);

    auto& meters = *shell->getStatusBar();
    auto* spectrum = dynamic_cast<cmn::SpectrumPanel*> (shell->getContentPanel())->getSpectrum();
    // The spectrum curve lies on the plot's floor and both meters are out.
    auto atRest = [&]
    {
        const auto curve = spectrum->getSpectrumPath (false);
        return meters.getInputMeter().getDisplayLevel (0) == 0.0f && meters.getOutputMeter().getDisplayLevel (0) == 0.0f
            && (curve.isEmpty() || curve.getBounds().getY() >= (float) spectrum->getPlotArea().getBottom() - 1.0f);
    };

    for (const auto* stage : { "silence from the start", "silence after sound" })
    {
        SCOPED_TRACE (stage);
        // Waits for drawing to die down after the editor opens or after the last burst of sound;
        // failing to settle ends the test with the counter's description.
        ASSERT_TRUE (counter.settle()) << counter.describe();
        EXPECT_TRUE (atRest());
        const auto blocks = audio.blocks.load();
        // No frames at all over the next 60 counts, while the assertion below confirms the audio
        // thread kept processing blocks meanwhile.
        EXPECT_EQ (counter.framesOver (60), 0);
        EXPECT_GT (audio.blocks.load(), blocks) << "the device ran";

        // Sound brings frames again, and the picture moves.
        audio.sounding = true;
        const int before = counter.frames;
        // Within three seconds sound must bring at least ten new frames and move either a meter or
        // the curve off its floor.
        EXPECT_TRUE (pumpUntil ([&] { return counter.frames >= before + 10 && ! atRest(); }, 3000));
        audio.sounding = false;
    }
}
