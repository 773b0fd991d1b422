/*
 * Tests the plugin editor at two levels. First come its static layout and policy functions — size
 * limits, opening and fitted sizes, control panel placement and relative position, and when the
 * promo bar is due — checked against worked numbers. Then whole editors, opened through the test
 * support, are checked for sizing, stored state, menus, bar layout, the right panel, panel
 * dragging, file drops and painting. The processor holds what the editor writes back: editorWidth
 * and editorHeight, controlPanelX and controlPanelY, and a settings store with the promo time.
 * Sizes are stored only after initialisation, and several actions take effect only once the
 * message loop has run.
 */
#include "TestEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/editor/StandaloneHost.h"

#include <gtest/gtest.h>

namespace
{
using cmn::PluginEditor;
using namespace editortest;

class PluginEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display";
    }
};
} // namespace

//==============================================================================
TEST (PluginEditorLayout, SizeLimits)
{
    const juce::Point<int> panel (853, 206);
    struct Case
    {
        std::optional<juce::Point<int>> panel;
        bool standalone;
        int minWidth, minHeight;
    };
    const Case cases[] {
        { panel, false, 973, 406 },
        { panel, true, 973, 600 },
        { std::nullopt, false, 1024, 600 },
        { std::nullopt, true, 1024, 600 },
        { juce::Point<int> (100, 500), false, 220, 700 },
    };
    for (const auto& c : cases)
    {
        // With a panel, the minimum is its size plus 120 across and 200 down (853 + 120 = 973, 206
        // + 200 = 406), and standalone raises the height to 600. Without a panel the minimum is
        // 1024 by 600. Both maximums are 10000 in every case.
        const auto limits = PluginEditor::sizeLimitsFor (c.panel, c.standalone);
        EXPECT_EQ (limits.minWidth, c.minWidth);
        EXPECT_EQ (limits.minHeight, c.minHeight);
        EXPECT_EQ (limits.maxWidth, 10000);
        EXPECT_EQ (limits.maxHeight, 10000);
    }
}

TEST (PluginEditorLayout, OpeningSizeIsTheStoredOneOrTheDefault)
{
    // −1 means nothing stored, which gives the default; a stored size is returned as is, even when
    // smaller than the default, because fitting is a separate step.
    EXPECT_EQ (PluginEditor::openingSize (-1, -1, { 640, 480 }), std::make_pair (640, 480));
    EXPECT_EQ (PluginEditor::openingSize (1200, 700, { 640, 480 }), std::make_pair (1200, 700));
    EXPECT_EQ (PluginEditor::openingSize (300, 200, { 640, 480 }), std::make_pair (300, 200));
}

TEST (PluginEditorLayout, FittedSizeKeepsToTheLimitsAndTheScreen)
{
    const PluginEditor::SizeLimits limits { 973, 406, 10000, 10000 };
    const juce::Rectangle<int> screen (0, 0, 1920, 1050);
    struct Case
    {
        int width, height;
        juce::Rectangle<int> screen;
        std::pair<int, int> expected;
    };
    const Case cases[] {
        { 1200, 700, screen, { 1200, 700 } },
        { 10000, 10000, screen, { 1920, 1050 } },
        { 1, 1, screen, { 973, 406 } },
        // The minimum wins over a small screen; no screen known: the limits alone.
        { 1200, 700, { 0, 0, 800, 300 }, { 973, 406 } },
        { 20000, 9000, {}, { 10000, 9000 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::fittedSize (c.width, c.height, limits, c.screen), c.expected) << c.width << "x" << c.height;
}

TEST (PluginEditorLayout, PanelStaysInsideItsArea)
{
    const juce::Rectangle<int> area (0, 30, 973, 420);
    const juce::Point<int> panel (853, 206);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        juce::Point<int> panel;
        juce::Point<float> relative;
        juce::Point<int> expected;
    };
    const Case cases[] {
        // Centred across; its centre would sit on the top edge, so the top edge is used.
        { "default", area, panel, { 0.5f, 0.0f }, { 60, 30 } },
        { "top left", area, panel, { 0.0f, 0.0f }, { 0, 30 } },
        { "bottom right", area, panel, { 1.0f, 1.0f }, { 120, 244 } },
        { "inside", { 0, 0, 2000, 1000 }, panel, { 0.25f, 0.5f }, { 74, 397 } },
        { "area at an offset", { 100, 50, 1000, 600 }, { 200, 100 }, { 0.5f, 0.5f }, { 500, 300 } },
        // Too big for the area: aligned to the right and bottom edges.
        { "larger than the area", { 0, 30, 500, 100 }, panel, { 0.5f, 0.5f }, { -353, -76 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The relative point places the panel's centre, and the panel is then pushed back inside.
        // For "inside", 0.25 × 2000 − 853 / 2 = 73.5 rounds to 74 and 500 − 103 = 397. When the
        // panel is bigger than the area, the right and bottom edges win: 500 − 853 = −353.
        EXPECT_EQ (PluginEditor::panelPosition (c.area, c.panel, c.relative), c.expected);
    }
}

TEST (PluginEditorLayout, RelativePositionOfAPoint)
{
    EXPECT_EQ (PluginEditor::relativePosition ({ 250, 100 }, 1000, 400), juce::Point<float> (0.25f, 0.25f));
    // Points outside the area are clamped to 0..1: −50 gives 0 and 900 / 400 gives 1.
    EXPECT_EQ (PluginEditor::relativePosition ({ -50, 900 }, 1000, 400), juce::Point<float> (0.0f, 1.0f));
    // An empty area has no position: nothing to divide by.
    EXPECT_FALSE (PluginEditor::relativePosition ({ 10, 10 }, 0, 400).has_value());
    EXPECT_FALSE (PluginEditor::relativePosition ({ 10, 10 }, 1000, 0).has_value());
    EXPECT_FALSE (PluginEditor::relativePosition ({ 0, 0 }, 0, 0).has_value());
}

TEST (PluginEditorLayout, PromoRule)
{
    // now is a fixed millisecond time, so the cases do not depend on the clock.
    const double now = 1.7e12, hour = 3600.0 * 1000.0;
    auto stored = [] (double t) { return juce::String (t, 1); };
    struct Case
    {
        const char* name;
        juce::String stored;
        bool due;
    };
    const Case cases[] {
        { "missing", "", false },
        { "11 hours old", stored (now - 11 * hour), false },
        { "just under 12 hours", stored (now - 12 * hour + 1000.0), false },
        { "12 hours old", stored (now - 12 * hour), true },
        { "a week old", stored (now - 168 * hour), true },
        { "as written by the settings", juce::var (now - 13 * hour).toString(), true },
        { "an hour ahead", stored (now + hour), false },
        // Damaged values count as missing.
        { "two days ahead", stored (now + 48 * hour), false },
        { "text", "yesterday", false },
        { "number with junk", stored (now - 13 * hour) + "x", false },
        { "before 1970", "-1e300", false },
        { "huge", "1e300", false },
        { "not a number", "nan", false },
        { "infinite", "inf", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Due from exactly 12 hours on, so 12 h − 1 s is not due. The number written by the
        // settings must parse the same as the one-decimal form, and trailing junk, non-finite or
        // far-out values are never due.
        EXPECT_EQ (PluginEditor::isPromoDue (now, c.stored), c.due);
    }
}

//==============================================================================
TEST_F (PluginEditorTest, SizesAreKeptOnlyOnceInitialised)
{
    auto processor = makeTestProcessor();
    TestEditor editor (*processor);
    editor.setSize (640, 480);
    editor.setSize (700, 500);
    // Resizing before initialiseEditor writes nothing back; −1 still means no stored size.
    EXPECT_EQ (processor->editorWidth.load(), -1);
    EXPECT_EQ (processor->editorHeight.load(), -1);

    editor.initialiseEditor();
    // Raised to the limits of its control panel, still not stored.
    EXPECT_EQ (editor.getWidth(), 973);
    EXPECT_EQ (editor.getHeight(), 500);
    EXPECT_EQ (processor->editorWidth.load(), -1);
    EXPECT_TRUE (editor.isInitialised());

    editor.setSize (1100, 650);
    // Once initialised, every resize is written to the processor.
    EXPECT_EQ (processor->editorWidth.load(), 1100);
    EXPECT_EQ (processor->editorHeight.load(), 650);

    // The host's resize limits are the editor's.
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 973);
    EXPECT_EQ (constrainer->getMinimumHeight(), 406);
    EXPECT_EQ (constrainer->getMaximumWidth(), 10000);
}

TEST_F (PluginEditorTest, StoredSizeIsKeptAndSmallSizesRaised)
{
    auto processor = makeTestProcessor (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (openTestEditor (*processor, 1200, 700)->getBounds(), juce::Rectangle<int> (0, 0, 1200, 700));
    // Standalone raises 640 × 480 to 973 across and to the standalone height of 600; without a
    // panel both minimums come from 1024 × 600.
    EXPECT_EQ (openTestEditor (*processor, 640, 480)->getBounds(), juce::Rectangle<int> (0, 0, 973, 600));
    auto withoutPanel = openTestEditor (*processor, 640, 480, false);
    EXPECT_EQ (withoutPanel->getBounds(), juce::Rectangle<int> (0, 0, 1024, 600));
    EXPECT_EQ (withoutPanel->getControlPanel(), nullptr);
}

TEST_F (PluginEditorTest, RestoredSizeFitsTheScreenAndIsStoredAsUsed)
{
    auto processor = makeTestProcessor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] {
        { 10000, 10000, juce::jmax (973, screen.getWidth()), juce::jmax (406, screen.getHeight()) },
        { 1, 1, 973, 406 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        processor->editorWidth = c.width;
        processor->editorHeight = c.height;
        auto editor = openTestEditor (*processor, c.width, c.height);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);
        // The size actually used, not the one asked for, is what gets stored.
        EXPECT_EQ (processor->editorWidth.load(), c.expectedWidth);
        EXPECT_EQ (processor->editorHeight.load(), c.expectedHeight);
    }
}

TEST_F (PluginEditorTest, MenuRowsOfPluginAndStandalone)
{
    auto rowsOf = [] (juce::AudioProcessor::WrapperType type)
    {
        auto processor = makeTestProcessor (type);
        TestEditor editor (*processor);
        juce::StringArray rows;
        for (const auto& item : editor.getMainMenuItems())
        {
            rows.add (item.text);
            // Every row must carry an action, or choosing it would do nothing.
            EXPECT_TRUE (item.action != nullptr) << item.text;
        }
        EXPECT_EQ (editor.isStandalone(), type == juce::AudioProcessor::wrapperType_Standalone);
        return rows.joinIntoString ("|");
    };
    EXPECT_EQ (rowsOf (juce::AudioProcessor::wrapperType_VST3),
               "Reset to defaults|Open preset folder...|Check for latest update...|About...");
    EXPECT_EQ (rowsOf (juce::AudioProcessor::wrapperType_Standalone),
               "Audio/MIDI Settings...|Reset to defaults|Open preset folder...|Check for latest update...|About...|Quit");
}

TEST_F (PluginEditorTest, StandaloneRowsReachTheProgramAroundTheEditor)
{
    auto processor = makeTestProcessor (juce::AudioProcessor::wrapperType_Standalone);
    TestHost host;
    auto editor = openTestEditor (*processor);
    host.addAndMakeVisible (*editor);
    auto& items = editor->getMainMenuItems();

    // The settings are opened on a later turn of the message loop, and not once the editor is gone.
    items.front().action();
    // The settings action is posted, so the host has seen nothing yet.
    EXPECT_EQ (host.settingsShownFor, nullptr);
    deliverMessages();
    EXPECT_EQ (host.settingsShownFor, editor.get());

    items.back().action();
    // Quit, unlike the settings, reaches the host at once.
    EXPECT_EQ (host.quits, 1);

    host.settingsShownFor = nullptr;
    items.front().action();
    // The editor is gone before the posted call runs, so nothing must reach the host.
    editor.reset();
    deliverMessages();
    EXPECT_EQ (host.settingsShownFor, nullptr);
}

TEST_F (PluginEditorTest, BarsContentAndPromoStripFromTopToBottom)
{
    auto processor = makeTestProcessor();
    const auto now = (double) juce::Time::currentTimeMillis();
    const double hour = 3600.0 * 1000.0;

    struct Case
    {
        const char* name;
        juce::String stored;
        bool shown;
    };
    const Case cases[] {
        { "no time stored", "", false },
        { "11 hours", juce::var (now - 11 * hour).toString(), false },
        { "12 hours", juce::var (now - 12 * hour - 1000).toString(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->settings->setValue (PluginEditor::promoTimeKey, c.stored);
        auto editor = openTestEditor (*processor, 1000, 600);

        // The bars are 30 px at the top and bottom, and the content takes 600 − 60 = 540 between
        // them, or 480 when the 60 px promo bar sits just above the status bar at y = 510.
        EXPECT_EQ (editor->getToolbar()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 30));
        EXPECT_EQ (editor->getStatusBar()->getBounds(), juce::Rectangle<int> (0, 570, 1000, 30));
        EXPECT_EQ (editor->getContentPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1000, c.shown ? 480 : 540));
        ASSERT_EQ (editor->getPromoBar() != nullptr, c.shown);
        const auto storedNow = processor->settings->getValue (PluginEditor::promoTimeKey);
        if (c.shown)
        {
            EXPECT_EQ (editor->getPromoBar()->getBounds(), juce::Rectangle<int> (0, 510, 1000, 60));
            // Showing the bar stores the current time, which restarts the 12-hour wait.
            EXPECT_GE (storedNow.getDoubleValue(), now);
        }
        else
        {
            EXPECT_EQ (storedNow, c.stored) << "only a shown bar writes the time";
        }
        // The control panel lies over the content panel, at the kept position.
        EXPECT_EQ (editor->getControlPanel()->getBounds(), juce::Rectangle<int> (74, 30, 853, 206));

        // Dismissed, the bar leaves its room to the content.
        editor->removePromoBar();
        EXPECT_EQ (editor->getPromoBar(), nullptr);
        // The content grows back to the full 540 px.
        EXPECT_EQ (editor->getContentPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1000, 540));
    }
    processor->settings->removeValue (PluginEditor::promoTimeKey);
}

TEST_F (PluginEditorTest, RightPanelTakesItsWidthOnlyWhileVisible)
{
    auto processor = makeTestProcessor();
    auto editor = openTestEditor (*processor, 1000, 600);
    auto* right = editor->getRightPanel();
    ASSERT_NE (right, nullptr);
    EXPECT_FALSE (right->isVisible());
    // Hidden, the panel already has its place, 250 px wide at the right, but the content keeps the
    // full width.
    EXPECT_EQ (right->getBounds(), juce::Rectangle<int> (750, 30, 250, 540));
    EXPECT_EQ (editor->getContentPanel()->getWidth(), 1000);

    right->setVisible (true);
    editor->resized();
    // resized is called by hand because showing the panel alone does not lay the editor out again
    // here.
    EXPECT_EQ (editor->getContentPanel()->getBounds(), juce::Rectangle<int> (0, 30, 750, 540));
    // The close button is placed within the panel: 250 − 28 = 222.
    EXPECT_EQ (right->getCloseButton().getBounds(), juce::Rectangle<int> (222, 2, 26, 26));

    right->getCloseButton().triggerClick();
    // Closing may be animated, so the loop is pumped until the panel has hidden.
    EXPECT_TRUE (pumpUntil ([&] { return ! right->isVisible(); }));
}

TEST_F (PluginEditorTest, DraggingThePanelStopsAtEveryEdge)
{
    auto processor = makeTestProcessor();
    auto editor = openTestEditor (*processor, 1000, 600);
    show (*editor);
    auto* panel = editor->getControlPanel();
    const auto area = editor->getContentPanel()->getBounds();

    struct Case
    {
        const char* name;
        juce::Point<int> by;
        juce::Point<int> expected;
        float stored; // on the axis of the drag
    };
    const Case cases[] {
        { "past the left", { -3000, 0 }, { 0, 30 }, 0.0f },
        { "past the bottom", { 0, 3000 }, { 0, area.getBottom() - 206 }, 1.0f },
        { "past the right", { 3000, 0 }, { 1000 - 853, area.getBottom() - 206 }, 1.0f },
        { "past the top", { 0, -3000 }, { 1000 - 853, 30 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto from = panel->getBounds().getCentre();
        drag (*editor, from, from + c.by);
        // Dragged past an edge, the panel stops against it, and the stored fraction on that axis
        // is 0 or 1.
        EXPECT_EQ (panel->getPosition(), c.expected);
        EXPECT_EQ (c.by.x != 0 ? processor->controlPanelX.load() : processor->controlPanelY.load(), c.stored);
    }

    // Back to the middle by a plain drag: the centre follows the mouse.
    const auto from = panel->getBounds().getCentre();
    drag (*editor, from, area.getCentre());
    // A plain drag moves the panel's centre to the mouse.
    EXPECT_EQ (panel->getBounds().getCentre(), area.getCentre());

    // The right button opens the context action and does not move the panel.
    const auto before = panel->getPosition();
    auto& testPanel = dynamic_cast<TestControlPanel&> (*panel);
    // A right-button drag counts one context action and leaves the panel where it was.
    drag (*editor, before + juce::Point<int> (20, 20), before + juce::Point<int> (200, 100),
          juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (panel->getPosition(), before);
    EXPECT_EQ (testPanel.contextActions, 1);
}

TEST_F (PluginEditorTest, EmptyContentAreaKeepsThePanelPosition)
{
    auto processor = makeTestProcessor();
    auto editor = openTestEditor (*processor, 1000, 600);
    show (*editor);
    processor->controlPanelX = 0.25f;
    processor->controlPanelY = 0.75f;

    for (const auto empty : { juce::Rectangle<int> (0, 30, 0, 500), juce::Rectangle<int> (0, 30, 1000, 0),
                              juce::Rectangle<int>() })
    {
        SCOPED_TRACE (empty.toString());
        editor->setContentPanelBounds (empty);
        // An empty area has no relative position, so the stored fractions must stay as they were.
        editor->moveControlPanelTo (editor->localPointToGlobal (juce::Point<int> (500, 300)));
        EXPECT_EQ (processor->controlPanelX.load(), 0.25f);
        EXPECT_EQ (processor->controlPanelY.load(), 0.75f);
    }

    // What the host saves holds the kept numbers.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The panel position is saved with the host state under otherState as ctrl.x.
    EXPECT_EQ (xml->getChildByName ("otherState")->getStringAttribute ("ctrl.x"), "0.25");
}

TEST_F (PluginEditorTest, DroppedFilesGoToThePresetImportOnly)
{
    TestPrompts prompts;
    UserPresets presets;
    auto processor = makeTestProcessor();
    auto editor = openTestEditor (*processor);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("editor-drop");
    folder.deleteRecursively();
    folder.createDirectory();
    const auto preset = folder.getChildFile ("Dropped.test");
    const juce::String text ("<Korvane-Fathomrig uid=\"" + uidOf ('D') + "\" preset_name=\"Dropped\" drive=\"0.25\"/>");
    preset.replaceWithText (text);
    const auto other = folder.getChildFile ("notes.txt");
    other.replaceWithText ("not a preset");

    // A drag holding no preset is refused; one that holds any preset is accepted.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ other.getFullPathName() }));
    const juce::StringArray files { preset.getFullPathName(), other.getFullPathName() };
    EXPECT_TRUE (editor->isInterestedInFileDrag (files));
    // The drop is processed through the message loop, so messages are delivered before checking.
    editor->filesDropped (files, 10, 10);
    deliverMessages();

    // Only the preset is copied, into the user folder, and chosen; the dropped files are as they were.
    const auto copies = presets.root.findChildFiles (juce::File::findFiles, true, "*.test");
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (copies[0], presets.root.getChildFile ("User/Dropped.test"));
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('D'));
    EXPECT_FLOAT_EQ (processor->param ("drive").getValue(), 0.25f);
    EXPECT_EQ (preset.loadFileAsString(), text);
    EXPECT_EQ (other.loadFileAsString(), "not a preset");
    // Files that are not presets are reported in one warning, with the reason for each.
    EXPECT_EQ (prompts.warnings, juce::StringArray ("Import error! | These files were not imported:\n'notes.txt': it is not a preset file"));
    folder.deleteRecursively();
}

TEST_F (PluginEditorTest, PaintsTheWindowAndTheBarBackground)
{
    auto processor = makeTestProcessor();
    TestEditor editor (*processor, false);
    editor.setSize (200, 100);
    juce::Image image (juce::Image::RGB, 200, 100, true);
    juce::Graphics g (image);
    // paint is called directly, so only the editor's own background is drawn and no child appears.
    editor.paint (g);
    const auto* theme = cmn::PluginLookAndFeel::getInstance();
    EXPECT_EQ (image.getPixelAt (100, 10), theme->itemColours[3]);
    // The top 30 rows, 0 to 29, take the bar colour, and the window colour starts at row 30.
    EXPECT_EQ (image.getPixelAt (100, 29), theme->itemColours[3]);
    EXPECT_EQ (image.getPixelAt (100, 30), theme->windowColour);
    EXPECT_EQ (image.getPixelAt (5, 95), theme->windowColour);
}
