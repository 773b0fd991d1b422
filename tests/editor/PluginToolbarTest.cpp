// The preset toolbar: its layout, which buttons may be used, and every button at work in the editor.
#include "TestEditor.h"
#include "XKeyEvents.h"
#include "cmn/presets/PluginPresetCombo.h"
#include "cmn/presets/PluginPresetDialogs.h"

#include <gtest/gtest.h>

using cmn::PluginToolbar;
using namespace editortest;

namespace
{
using R = juce::Rectangle<int>;

// Fixture for toolbar tests that run inside a real editor window, with helpers to write presets,
// show an editor, click through the window and change parameters the way a user would.
class PluginToolbarTest : public EditorWindowTest
{
protected:
    /** Default (1), factory A (2), user U (3) and user V (4). */
    void addPresets()
    {
        // The last argument is the drive value stored in each preset; later checks depend on A
        // holding 0.2 and U holding 0.5.
        presets.add (*processor, "A", uidOf ('A'), 0.2f);
        presets.add (*processor, "User/U", uidOf ('U'), 0.5f);
        presets.add (*processor, "User/V", uidOf ('V'), 0.7f);
    }

    std::unique_ptr<TestEditor> openShownEditor()
    {
        auto editor = openTestEditor (*processor, 973, 480);
        // The editor is shown and pending messages are run, so posted start-up work is finished
        // before a test begins.
        show (*editor);
        deliverMessages();
        return editor;
    }

    /** A click on a child of the toolbar, through the editor's window. */
    static void clickOn (TestEditor& editor, juce::Component& child)
    {
        // The child's bounds are converted into editor coordinates and the click lands at their
        // centre, so hit-testing runs as for a real mouse.
        click (editor, editor.getLocalArea (&child, child.getLocalBounds()).getCentre());
        // Button actions are posted, so messages are delivered before the caller looks at their
        // effects.
        deliverMessages();
    }

    static void setWithGesture (juce::RangedAudioParameter& parameter, float value)
    {
        // The begin/end pair makes the change look like one user action; later tests expect it to
        // enable Undo and Save.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
    }
};

} // namespace

//==============================================================================
TEST (PluginToolbarLayout, AtTheProductsMinimumWidthANarrowAndAWideToolbar)
{
    // Each case holds one toolbar width and the exact rectangles layoutFor must return for it.
    struct Case
    {
        int width;
        PluginToolbar::Layout expected;
    };
    // Worked rule from the numbers: the combo is 260 wide and centred, rounded down ((973 − 260) /
    // 2 = 356); Previous sits 34 to its left and Next 4 to its right; Delete comes 26 after Next;
    // the four-button group is centred between the menu's right edge (36) and Previous ((36 + 322)
    // / 2 = 179, group span 94–263).
    const Case cases[] {
        { 973,
          { R (356, 2, 260, 26), R (6, 2, 30, 26), R (322, 2, 30, 26), R (94, 2, 26, 26), R (146, 2, 26, 26),
            R (198, 2, 26, 26), R (237, 2, 26, 26), R (620, 2, 30, 26), R (676, 2, 26, 26), R (834, 2, 26, 26) } },
        // The group is centred over the little room left of the combo and overlaps its neighbours;
        // nothing is clamped.
        { 400,
          { R (70, 2, 260, 26), R (6, 2, 30, 26), R (36, 2, 30, 26), R (-48, 2, 26, 26), R (4, 2, 26, 26),
            R (56, 2, 26, 26), R (95, 2, 26, 26), R (334, 2, 30, 26), R (390, 2, 4, 26), R (381, 2, 26, 26) } },
        { 1920,
          { R (830, 2, 260, 26), R (6, 2, 30, 26), R (796, 2, 30, 26), R (331, 2, 26, 26), R (383, 2, 26, 26),
            R (435, 2, 26, 26), R (474, 2, 26, 26), R (1094, 2, 30, 26), R (1150, 2, 26, 26), R (1545, 2, 26, 26) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // layoutFor is static and is called with no toolbar, so layout depends only on width and
        // height.
        const auto layout = PluginToolbar::layoutFor (c.width, 30);
        EXPECT_EQ (layout.combo, c.expected.combo);
        EXPECT_EQ (layout.menu, c.expected.menu);
        EXPECT_EQ (layout.previous, c.expected.previous);
        EXPECT_EQ (layout.save, c.expected.save);
        EXPECT_EQ (layout.saveAs, c.expected.saveAs);
        EXPECT_EQ (layout.undo, c.expected.undo);
        EXPECT_EQ (layout.redo, c.expected.redo);
        EXPECT_EQ (layout.next, c.expected.next);
        EXPECT_EQ (layout.remove, c.expected.remove);
        EXPECT_EQ (layout.inputMuted, c.expected.inputMuted);
    }
}

TEST_F (PluginToolbarTest, ButtonsHaveTheirIconsTooltipsAndPlaces)
{
    // The editor is not shown here: icons, tooltips and bounds are fixed at construction.
    auto editor = openTestEditor (*processor, 973, 480);
    auto& toolbar = *editor->getToolbar();
    EXPECT_EQ (toolbar.getBounds(), R (0, 0, 973, 30));
    EXPECT_TRUE (toolbar.isOpaque());

    // The menu button is the only one without a tooltip.
    const std::pair<juce::DrawableButton*, const char*> buttons[] {
        { &toolbar.getMenuButton(), "" },
        { &toolbar.getSaveButton(), "Save preset" },
        { &toolbar.getSaveAsButton(), "Save preset as" },
        { &toolbar.getUndoButton(), "Undo" },
        { &toolbar.getRedoButton(), "Redo" },
        { &toolbar.getPreviousButton(), "Previous preset" },
        { &toolbar.getNextButton(), "Next preset" },
        { &toolbar.getDeleteButton(), "Delete preset" },
        { &toolbar.getInputMutedButton(), "Audio input is muted to avoid feedback loop..." },
    };
    for (const auto& [button, tooltip] : buttons)
    {
        SCOPED_TRACE (tooltip);
        EXPECT_EQ (button->getTooltip(), tooltip);
        ASSERT_NE (button->getNormalImage(), nullptr) << "the icon comes from the image store";
        EXPECT_FALSE (button->getNormalImage()->getDrawableBounds().isEmpty());
    }
    EXPECT_EQ (toolbar.getPresetCombo().getBounds(), R (356, 2, 260, 26));
    EXPECT_EQ (toolbar.getSaveButton().getBounds(), R (94, 2, 26, 26));
    EXPECT_EQ (toolbar.getDeleteButton().getBounds(), R (676, 2, 26, 26));
    // Layout positions above repeat the 973-pixel case; the menu icon is additionally inset by 7
    // pixels.
    EXPECT_EQ (toolbar.getMenuButton().getEdgeIndent(), 7);
}

//==============================================================================
TEST_F (PluginToolbarTest, EnableRulesFollowThePresetAndTheUndoHistory)
{
    // One preset being current, with the flags that govern the buttons: whether it is a user
    // preset, first or last in the list, and listed at all.
    struct Position
    {
        const char* name;
        char lastPreset; // the last file: 'V' (a user preset) or 'Z' (a factory preset)
        juce::String current;
        bool user, first, last, listed;
    };
    // The default preset comes first; X is never written to disk, so it cannot be found in the
    // list.
    const Position positions[] {
        { "factory, first", 'V', cmn::PluginProcessor::defaultPresetUid, false, true, false, true },
        { "factory, in the middle", 'V', uidOf ('A'), false, false, false, true },
        { "factory, last", 'Z', uidOf ('Z'), false, false, true, true },
        { "user, in the middle", 'V', uidOf ('U'), true, false, false, true },
        { "user, last", 'V', uidOf ('V'), true, false, true, true },
        { "not listed", 'V', uidOf ('X'), false, false, false, false },
    };
    struct History
    {
        const char* name;
        bool canUndo, canRedo;
    };
    // Each history is built below from steps and undos, so that canUndo and canRedo hold exactly
    // as named.
    const History histories[] { { "no history", false, false }, { "undo", true, false }, { "redo", false, true },
                                { "undo and redo", true, true } };

    auto& undoManager = processor->undoManager;
    auto& bass = processor->param ("bass");
    // Each step a value the parameter has not had just before.
    int steps = 0;
    // Each call opens a new transaction and sets bass to (steps % 90 + 5) / 100, e.g. 0.06, then
    // 0.07, so back-to-back values always differ and every step is recorded as a change.
    auto step = [&]
    {
        undoManager.beginNewTransaction();
        bass.setValueNotifyingHost ((float) (++steps % 90 + 5) / 100.0f);
        // copyState flushes the parameter values into the state tree, so the change lands in the
        // transaction just opened.
        processor->parameters.copyState();
    };

    // Two preset sets are needed because a factory preset is last only when Z, not V, is the final
    // file.
    for (const auto lastPreset : { 'V', 'Z' })
    {
        // The folder is emptied so each pass sees exactly its four presets.
        presets.root.deleteRecursively();
        presets.add (*processor, "A", uidOf ('A'), 0.2f);
        presets.add (*processor, "User/U", uidOf ('U'), 0.5f);
        if (lastPreset == 'V')
            presets.add (*processor, "User/V", uidOf ('V'), 0.7f);
        else
            presets.add (*processor, "Z", uidOf ('Z'), 0.9f);
        // The editor is opened after the files are written, so its list holds them.
        auto editor = openTestEditor (*processor, 973, 480);
        auto& toolbar = *editor->getToolbar();

        for (const auto& position : positions)
        {
            if (position.lastPreset != lastPreset)
                continue;
            for (const auto& history : histories)
            {
                SCOPED_TRACE (juce::String (position.name) + ", " + history.name);
                processor->setCurrentPresetUid (position.current);
                // Undo only: one step. Redo only: one step, then undo it. Both: two steps, then
                // undo one.
                undoManager.clearUndoHistory();
                if (history.canUndo || history.canRedo)
                    step();
                if (history.canUndo && history.canRedo)
                    step();
                if (history.canRedo)
                    undoManager.undo();
                // The toolbar refreshes its buttons from posted messages, so they are run before
                // the checks.
                deliverMessages();

                EXPECT_EQ (toolbar.getUndoButton().isEnabled(), history.canUndo);
                EXPECT_EQ (toolbar.getRedoButton().isEnabled(), history.canRedo);
                // Save needs a user preset and any history at all; a history that holds only redo
                // still counts.
                EXPECT_EQ (toolbar.getSaveButton().isEnabled(), position.user && (history.canUndo || history.canRedo));
                EXPECT_EQ (toolbar.getDeleteButton().isEnabled(), position.user);
                // A preset that is not listed has no neighbours, so both Previous and Next are
                // disabled.
                EXPECT_EQ (toolbar.getPreviousButton().isEnabled(), position.listed && ! position.first);
                EXPECT_EQ (toolbar.getNextButton().isEnabled(), position.listed && ! position.last);
                EXPECT_TRUE (toolbar.getMenuButton().isEnabled());
                EXPECT_TRUE (toolbar.getSaveAsButton().isEnabled());
            }
        }
    }
}

TEST_F (PluginToolbarTest, LoadingAPresetClearsTheUndoHistory)
{
    addPresets();
    auto editor = openShownEditor();
    auto& toolbar = *editor->getToolbar();

    // A history whose changes cancel out: the default preset has no unsaved changes.
    auto& bass = processor->param ("bass");
    // Bass ends where it began, yet both changes stay in the undo history.
    const auto before = bass.getValue();
    setWithGesture (bass, 0.9f);
    setWithGesture (bass, before);
    deliverMessages();
    ASSERT_TRUE (toolbar.getUndoButton().isEnabled());

    // Menu item 3 is user preset U.
    cmn::PluginPresetCombo::presetMenuItemChosen (3, &toolbar.getPresetCombo());
    deliverMessages();
    ASSERT_EQ (processor->getCurrentPresetUid(), uidOf ('U'));
    // Loading clears the history, so Undo and Save turn off while Delete stays on for the user
    // preset.
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (toolbar.getUndoButton().isEnabled());
    EXPECT_FALSE (toolbar.getSaveButton().isEnabled()) << "a preset just loaded has nothing to save";
    EXPECT_TRUE (toolbar.getDeleteButton().isEnabled());
}

TEST_F (PluginToolbarTest, EveryButtonWorksInTheEditor)
{
    addPresets();
    auto editor = openShownEditor();
    auto& toolbar = *editor->getToolbar();
    auto& drive = processor->param ("drive");

    // Previous and next step through the list.
    clickOn (*editor, toolbar.getNextButton());
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    EXPECT_FLOAT_EQ (drive.getValue(), 0.2f);
    clickOn (*editor, toolbar.getNextButton());
    // A then U then V; V is last, so Next is disabled.
    clickOn (*editor, toolbar.getNextButton());
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('V'));
    EXPECT_FALSE (toolbar.getNextButton().isEnabled());
    clickOn (*editor, toolbar.getPreviousButton());
    ASSERT_EQ (processor->getCurrentPresetUid(), uidOf ('U'));
    // The combo shows the preset's name without its User folder.
    EXPECT_EQ (toolbar.getPresetCombo().getText(), "U");

    // A disabled button does nothing.
    ASSERT_FALSE (toolbar.getSaveButton().isEnabled());
    clickOn (*editor, toolbar.getSaveButton());
    // No dialog of any kind opens from the disabled button.
    EXPECT_EQ (openDialog<juce::Component> (*editor), nullptr);

    // Undo and redo move the knob back and forth.
    setWithGesture (drive, 0.9f);
    deliverMessages();
    ASSERT_TRUE (toolbar.getUndoButton().isEnabled());
    ASSERT_TRUE (toolbar.getSaveButton().isEnabled());
    // Undo restores 0.5, the drive value stored in U.
    clickOn (*editor, toolbar.getUndoButton());
    EXPECT_FLOAT_EQ (drive.getValue(), 0.5f);
    EXPECT_TRUE (toolbar.getRedoButton().isEnabled());
    clickOn (*editor, toolbar.getRedoButton());
    EXPECT_FLOAT_EQ (drive.getValue(), 0.9f);

    // Save writes the preset in place and leaves nothing to save.
    clickOn (*editor, toolbar.getSaveButton());
    juce::XmlElement saved ("x");
    // The preset file is read back from disk to prove Save wrote the new drive value.
    ASSERT_TRUE (cmn::PluginPresetManager::loadPresetXml (presets.root.getChildFile ("User/U.test"), saved));
    EXPECT_FLOAT_EQ ((float) saved.getDoubleAttribute ("drive"), 0.9f);
    // Saving also clears the history, so Undo turns off along with Save.
    EXPECT_FALSE (toolbar.getSaveButton().isEnabled());
    EXPECT_FALSE (toolbar.getUndoButton().isEnabled());

    // Save as asks for a name.
    clickOn (*editor, toolbar.getSaveAsButton());
    auto* nameDialog = openDialog<cmn::PluginPresetManager::AskUserAboutPresetName> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    // The name dialog is closed unanswered, and its teardown is delivered before the next click.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    deliverMessages();

    // Delete asks, then deletes the file and loads its neighbour.
    clickOn (*editor, toolbar.getDeleteButton());
    auto* deleteDialog = openDialog<cmn::PluginPresetManager::AskUserAboutDelete> (*editor);
    ASSERT_NE (deleteDialog, nullptr);
    // The dialog's OK button is found by its text among the dialog's children and clicked.
    for (auto* child : deleteDialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Ok")
            button->triggerClick();
    deliverMessages();
    EXPECT_FALSE (presets.root.getChildFile ("User/U.test").exists());
    // With U gone, V, its neighbour, is loaded.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('V'));

    // The menu button opens the side panel.
    clickOn (*editor, toolbar.getMenuButton());
    EXPECT_TRUE (editor->getSidePanel()->isPanelShowing());
}

TEST_F (PluginToolbarTest, InputMutedButtonShowsTheProgramsMutingAndOpensItsAudioSettings)
{
    // The standalone wrapper type makes the editor able to ask the hosting program for its audio
    // settings, which TestHost records in settingsShownFor.
    auto processor2 = makeTestProcessor (juce::AudioProcessor::wrapperType_Standalone);
    TestHost host;
    auto editor = openTestEditor (*processor2, 973, 600);
    host.setSize (973, 600);
    host.addAndMakeVisible (*editor);
    show (host);
    auto& toolbar = *editor->getToolbar();
    auto& button = toolbar.getInputMutedButton();

    // The button is hidden until setInputMutedShown turns it on.
    EXPECT_FALSE (button.isVisible()) << "hidden until the program says its input is muted";
    editor->setInputMutedShown (true);
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getBounds(), R (834, 2, 26, 26));

    click (host, button.getBounds().getCentre());
    // The click is posted, so nothing reaches the host until messages are delivered.
    EXPECT_EQ (host.settingsShownFor, nullptr) << "posted";
    deliverMessages();
    EXPECT_EQ (host.settingsShownFor, editor.get());

    editor->setInputMutedShown (false);
    EXPECT_FALSE (button.isVisible());

    // Inside a plug-in host there is no program to ask: the click does nothing.
    auto pluginEditor = openTestEditor (*processor, 973, 480);
    pluginEditor->setInputMutedShown (true);
    pluginEditor->getToolbar()->getInputMutedButton().triggerClick();
    deliverMessages();
}

TEST_F (PluginToolbarTest, PostedClicksDoNothingOnceTheEditorIsGone)
{
    addPresets();
    TestHost host;
    auto editor = openTestEditor (*processor, 973, 480);
    host.setSize (973, 480);
    host.addAndMakeVisible (*editor);
    show (host);
    auto& toolbar = *editor->getToolbar();
    // Preset U is loaded and drive changed, so Save, Save as and Delete all have work to do.
    cmn::PluginPresetCombo::presetMenuItemChosen (3, &toolbar.getPresetCombo());
    deliverMessages();
    setWithGesture (processor->param ("drive"), 0.9f);
    deliverMessages();
    ASSERT_TRUE (toolbar.getSaveButton().isEnabled());
    const auto file = presets.root.getChildFile ("User/U.test");
    // The file's text is kept so any write can be detected.
    const auto before = file.loadFileAsString();

    // The muted-input button must be visible to receive a click.
    editor->setInputMutedShown (true);
    // Real clicks: each posts its action, and the editor is closed before the actions run.
    for (auto* button : { &toolbar.getSaveButton(), &toolbar.getSaveAsButton(), &toolbar.getDeleteButton(),
                          &toolbar.getInputMutedButton() })
        click (host, host.getLocalArea (button, button->getLocalBounds()).getCentre());
    // The editor is destroyed while all four actions are still queued.
    editor.reset();
    deliverMessages();

    // The file is unchanged, no modal dialog is open and the host was never asked for settings:
    // every queued action saw its editor gone.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (host.settingsShownFor, nullptr);
}

//==============================================================================
namespace
{
/** A real key for a component, then a wait until it has done what it should: its window takes the
    input focus of the display (this program's own), the component the keyboard focus, then the X
    server delivers the key. Bounds are generous: on a loaded machine the X server can take seconds
    to answer. */
template <typename Done>
bool pressKeyUntil (juce::Component& topLevel, juce::Component& target, const char* keysymName, Done done)
{
    // An editor not on the desktop has no peer, so no key can be sent.
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return false;
    // Window focus is requested first, then keyboard focus for the component; both must be
    // confirmed within 3000 ms before the key is sent.
    peer->grabFocus();
    target.grabKeyboardFocus();
    // The && chain stops at the first failed step and returns false, so a missing focus is
    // reported as a failure and no key is sent.
    return pumpUntil ([&] { return peer->isFocused() && target.hasKeyboardFocus (false); }, 3000)
        && xkeys::sendKey (peer->getNativeHandle(), keysymName) && pumpUntil (done, 3000);
}
} // namespace

TEST_F (PluginToolbarTest, ArrowKeysInTheComboStepThroughThePresetsAndAskFirst)
{
    addPresets();
    auto editor = openShownEditor();
    auto& combo = editor->getToolbar()->getPresetCombo();

    // Builds a predicate for each preset, to be polled until that preset is current.
    const auto isCurrent = [this] (char preset) {
        return [this, preset] { return processor->getCurrentPresetUid() == uidOf (preset); };
    };
    // From the default, Down goes to A, Down again to U, and Up back to A.
    EXPECT_TRUE (pressKeyUntil (*editor, combo, "Down", isCurrent ('A')));
    EXPECT_TRUE (pressKeyUntil (*editor, combo, "Down", isCurrent ('U')));
    EXPECT_TRUE (pressKeyUntil (*editor, combo, "Up", isCurrent ('A')));

    // With unsaved changes the key asks before anything is lost.
    setWithGesture (processor->param ("drive"), 0.9f);
    deliverMessages();
    // With unsaved changes, Down only opens the save-changes dialog; the wait ends once it
    // appears.
    EXPECT_TRUE (pressKeyUntil (*editor, combo, "Down", [&] {
        return openDialog<cmn::PluginPresetManager::AskUserAboutSaveChanges> (*editor) != nullptr;
    }));
    // While the dialog waits, A stays current and the unsaved drive value of 0.9 is kept.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    EXPECT_FLOAT_EQ (processor->param ("drive").getValue(), 0.9f);
}
