// The preset combo and the preset dialogs in an editor window (needs a display).
#include "PresetTestSupport.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/editor/PluginToolbar.h"
#include "cmn/presets/PluginPresetDialogs.h"
#include "cmn/platform/SystemFonts.h"
#include "platform/FileSystemFaults.h"

#include <thread>

using cmn::FullClientDialog;
using cmn::PluginPresetManager;

namespace
{
// Builds the attribute text for a preset with the given uid, name and drive. Every other parameter
// is fixed, so treble starts at 0.5 in each file. The tests tell presets apart by drive: Alpha
// 0.25, Bravo 0.75, Charlie 1.0.
juce::String presetText (const juce::String& uid, const juce::String& name, const char* drive)
{
    return "uid=\"" + uid + "\" preset_name=\"" + name
         + "\" in_level=\"0.740818202495575\" bypass=\"0.0\" out_level=\"0.740818202495575\" drive=\"" + drive
         + "\" blend=\"1.0\" bass=\"0.5\" middle=\"0.5\" treble=\"0.5\" presence=\"0.0\" overdrive=\"0.5\" level=\"0.5\"";
}

/** The editor shell with its toolbar and preset combo, whose preset manager serves the test's
    own preset folder. */
struct TestEditor : cmn::PluginEditor
{
    TestEditor (cmn::PluginProcessor& p, const juce::File& root) : cmn::PluginEditor (p)
    {
        // The shell's manager lets go of the combo before the test's takes it.
        presetManager.reset();
        // The test's manager serves the test folder and drives the toolbar's combo.
        presetManager = std::make_unique<PluginPresetManager> (p, &combo(), root);
        setSize (720, 400);
        // A real window on the desktop: the popup menu and screen grabs in these tests need one.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    cmn::PluginControlPanel* createControlPanel() override { return nullptr; }
    cmn::PluginPresetCombo& combo() const { return getToolbar()->getPresetCombo(); }
    PluginPresetManager& manager() const { return *getPresetManager(); }
    // Destroys the manager while one of its dialogs may still be showing. Used to check that a
    // pending Save As action then does nothing.
    void dropManager() { presetManager.reset(); }

    // The first visible FullClientDialog among the editor's direct children, or null. Dialogs are
    // looked for only at this level.
    FullClientDialog* dialog() const
    {
        for (auto* child : getChildren())
            if (auto* d = dynamic_cast<FullClientDialog*> (child); d != nullptr && d->isVisible())
                return d;
        return nullptr;
    }
};

// A TextButton among the direct children of a dialog's content, matched on its exact text. Null
// content or no match gives null, which click asserts against before pressing.
juce::TextButton* buttonIn (juce::Component* content, const juce::String& text)
{
    if (content != nullptr)
        for (auto* child : content->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
    return nullptr;
}

// The first direct child of the given type, or null; it searches one level deep only.
template <typename Child>
Child* childOf (juce::Component* content)
{
    if (content != nullptr)
        for (auto* child : content->getChildren())
            if (auto* c = dynamic_cast<Child*> (child))
                return c;
    return nullptr;
}

// Each test starts with three presets on disk and an editor showing them: Alpha at the root, Bravo
// and Charlie under User. In the list built from them, default is 1, Alpha 2, Bravo 3 and Charlie
// 4.
class PresetEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";
        // Set before the editor exists, so its components are made with the plugin's look and
        // feel.
        juce::LookAndFeel::setDefaultLookAndFeel (cmn::PluginLookAndFeel::getInstance());
        folder.preset ("Alpha.fmrg_preset", presetText (uidOf ('A'), "Alpha", "0.25"));
        folder.preset ("User/Bravo.fmrg_preset", presetText (uidOf ('B'), "Bravo", "0.75"));
        folder.preset ("User/Charlie.fmrg_preset", presetText (uidOf ('C'), "Charlie", "1.0"));
        editor = std::make_unique<TestEditor> (*processor, folder.root);
        deliverMessages();
    }
    void TearDown() override
    {
        // Open menus and modal dialogs are closed first, and their messages run while the editor
        // still exists. Only then is the editor deleted.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        deliverMessages();
        editor.reset();
        deliverMessages();
    }

    PluginPresetManager& manager() { return editor->manager(); }
    // Ids change whenever the list is rebuilt, so each call looks the preset up again by uid in
    // the current list.
    int idOf (char digit)
    {
        PluginPresetManager::PresetInfo info;
        manager().findPresetByUid (uidOf (digit), info);
        return info.itemId;
    }
    void choose (int id)
    {
        // Picks the item through the combo's static menu-result function, then runs messages. If
        // the current preset has edits, the question dialog is therefore already shown when the
        // test looks.
        cmn::PluginPresetCombo::presetMenuItemChosen (id, &editor->combo());
        deliverMessages();
    }
    /** Loads a preset and edits it, so that leaving it asks first. */
    void editPreset (char digit)
    {
        choose (idOf (digit));
        ASSERT_EQ (processor->getCurrentPresetUid(), uidOf (digit));
        // Every file has treble 0.5, so 0.25 is an edit the change mark must show.
        setValue (*processor, "treble", 0.25f);
        deliverMessages();
        ASSERT_TRUE (editor->combo().getChangeMark());
    }
    void click (const juce::String& text)
    {
        auto* d = editor->dialog();
        // An ASSERT here ends only this helper, so the calling test goes on after a failed click.
        ASSERT_NE (d, nullptr) << "no dialog for " << text;
        auto* button = buttonIn (d->getContent(), text);
        ASSERT_NE (button, nullptr) << text;
        button->triggerClick();
        deliverMessages();
    }

    // Declared first, so it is destroyed last, after the editor and processor that may warn
    // through it.
    TestPrompts prompts;
    PresetFolder folder;
    // Initialised before editor, which refers to it, and destroyed after it, since members are
    // destroyed in reverse order.
    std::unique_ptr<cmn::PluginProcessor> processor = makeProcessor();
    std::unique_ptr<TestEditor> editor;
};
} // namespace

TEST_F (PresetEditorTest, PopupOpensInsideTheEditorWithTheCurrentPresetTicked)
{
    choose (idOf ('B'));
    // Bravo, loaded just before, is the ticked entry.
    EXPECT_EQ (describeMenu (editor->combo().createPopupMenu()),
               juce::StringArray ({ "default#1", "Alpha#2", "---", "[User]", "Bravo#3*", "Charlie#4" }));

    const auto menuInEditor = [this]
    {
        for (auto* child : editor->getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return true;
        return false;
    };
    // Checked before any message runs: a menu whose process is not in front (other test programs
    // share the display) closes itself soon after.
    editor->combo().showPopup();
    EXPECT_TRUE (menuInEditor());

    // Dismissing changes nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    deliverMessages();
    EXPECT_FALSE (menuInEditor());
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('B'));
    // Bravo's id, 3, is still the selection.
    EXPECT_EQ (editor->combo().getSelectedId(), 3);

    // A combo without items offers one disabled entry.
    cmn::PluginPresetCombo empty (editor.get());
    empty.setTextWhenNoChoicesAvailable ("No presets");
    EXPECT_EQ (describeMenu (empty.createPopupMenu()), juce::StringArray ("No presets#1 (disabled)"));
}

TEST_F (PresetEditorTest, ComboMarksChangesWithoutMovingTheText)
{
    choose (idOf ('A'));
    auto& combo = editor->combo();
    // Paints the combo into an image at scale 1.
    const auto snapshot = [&combo] { return combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f); };
    const auto accent = cmn::PluginLookAndFeel::getInstance()->accentColour;
    // Counts the pixels in columns fromX up to toX whose summed RGB distance from the accent
    // colour is under 60. A pixel that is 20 off in each channel sums to 60 and is not counted.
    const auto accentPixels = [&accent] (const juce::Image& image, int fromX, int toX)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += std::abs (c.getRed() - accent.getRed()) + std::abs (c.getGreen() - accent.getGreen())
                         + std::abs (c.getBlue() - accent.getBlue()) < 60 ? 1 : 0;
            }
        return n;
    };

    const auto clean = snapshot();
    setValue (*processor, "drive", 0.5f);
    deliverMessages();
    ASSERT_TRUE (combo.getChangeMark());
    const auto marked = snapshot();

    // The mark lies in the leftmost 20 pixels: none there before the edit, more than 4 after.
    EXPECT_EQ (accentPixels (clean, 0, 20), 0);
    EXPECT_GT (accentPixels (marked, 0, 20), 4);
    // Right of the mark, every pixel is unchanged, so showing the mark does not shift the name.
    for (int y = 0; y < clean.getHeight(); ++y)
        for (int x = 20; x < clean.getWidth(); ++x)
            ASSERT_EQ (clean.getPixelAt (x, y), marked.getPixelAt (x, y)) << x << "," << y;

    // The arrow fades when the combo or a parent is disabled.
    const auto brightArrowPixels = [&combo] (const juce::Image& image)
    {
        int n = 0;
        for (int x = combo.getWidth() - 28; x <= combo.getWidth() - 12; ++x)
            for (int y = combo.getHeight() / 2 - 4; y <= combo.getHeight() / 2 + 5; ++y)
                n += image.getPixelAt (x, y).getRed() > 150 ? 1 : 0;
        return n;
    };
    EXPECT_GT (brightArrowPixels (marked), 10);
    editor->setEnabled (false);
    EXPECT_EQ (brightArrowPixels (snapshot()), 0);
    editor->setEnabled (true);
}

TEST_F (PresetEditorTest, DialogLayoutsFollowTheirSizes)
{
    PluginPresetManager::AskUserAboutPresetName name (manager(), "Alpha(1)", nullptr);
    PluginPresetManager::AskUserAboutSaveChanges changes (manager(), 2, false);
    PluginPresetManager::AskUserAboutDelete remove (manager(), uidOf ('B'));

    using R = juce::Rectangle<int>;
    // The name dialog is 400 wide. Its two 114-wide buttons sit at x 86 and 238, 152 apart.
    EXPECT_EQ (name.getBounds(), R (0, 0, 400, 180));
    EXPECT_EQ (buttonIn (&name, "Ok")->getBounds(), R (86, 146, 114, 24));
    EXPECT_EQ (buttonIn (&name, "Cancel")->getBounds(), R (238, 146, 114, 24));
    EXPECT_EQ (childOf<juce::Label> (&name)->getBounds(), R (10, 30, 380, 27));
    EXPECT_EQ (childOf<juce::TextEditor> (&name)->getBounds(), R (10, 70, 380, 27));
    EXPECT_EQ (childOf<juce::TextEditor> (&name)->getText(), "Alpha(1)");

    // The 600-wide changes dialog adds a third button at 390, the same 152 further on.
    EXPECT_EQ (changes.getBounds(), R (0, 0, 600, 180));
    EXPECT_EQ (buttonIn (&changes, "Yes")->getBounds(), R (86, 146, 114, 24));
    EXPECT_EQ (buttonIn (&changes, "No")->getBounds(), R (238, 146, 114, 24));
    EXPECT_EQ (buttonIn (&changes, "Cancel")->getBounds(), R (390, 146, 114, 24));

    // The 500-wide delete dialog has wider 129-pixel buttons, placed differently.
    EXPECT_EQ (remove.getBounds(), R (0, 0, 500, 180));
    EXPECT_EQ (buttonIn (&remove, "Ok")->getBounds(), R (96, 146, 129, 24));
    EXPECT_EQ (buttonIn (&remove, "Cancel")->getBounds(), R (268, 146, 129, 24));

    // Squeezed, nothing gets a negative size or leaves the dialog.
    for (auto size : { 0, 30 })
        for (auto* dialog : std::initializer_list<juce::Component*> { &name, &changes, &remove })
        {
            dialog->setSize (size, size);
            for (auto* child : dialog->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
                // At size 0 a child may still reach 10 pixels, so the right edge is checked
                // against 10 for size 0 and against 30 for size 30.
                EXPECT_LE (child->getRight(), juce::jmax (size, 10));
            }
        }
}

TEST_F (PresetEditorTest, ClosingTheQuestionWithoutAnAnswerChangesNothing)
{
    // Closed in three ways: the Cancel button, the dialog's own dismiss button, and Escape pressed
    // on the dialog.
    for (auto* way : { "Cancel", "dismiss", "Escape" })
    {
        SCOPED_TRACE (way);
        // The previous round left treble at 0.25. Setting it back to 0.5 lets editPreset make a
        // real edit again.
        setValue (*processor, "treble", 0.5f);
        deliverMessages();
        editPreset ('B');
        choose (idOf ('A'));
        auto* dialog = editor->dialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Preset has changes");
        if (juce::String (way) == "Cancel")
            click ("Cancel");
        else if (juce::String (way) == "dismiss")
            dialog->getDismissButton()->triggerClick();
        else
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        deliverMessages();

        EXPECT_EQ (editor->dialog(), nullptr);
        // After each way of closing, Bravo stays loaded with its edit and its mark.
        EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('B'));
        EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.25f);
        EXPECT_EQ (editor->combo().getText(), "Bravo");
        EXPECT_TRUE (editor->combo().getChangeMark());
    }
}

TEST_F (PresetEditorTest, NoLoadsTheTargetWithoutSaving)
{
    const auto file = folder.root.getChildFile ("User/Bravo.fmrg_preset");
    // The file's text before, to show that No writes nothing.
    const auto before = file.loadFileAsString();
    editPreset ('B');
    choose (idOf ('A'));
    click ("No");
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    // Alpha's own values: drive 0.25 from its file, and treble back at 0.5. Bravo's edit is gone.
    EXPECT_FLOAT_EQ (valueOf (*processor, "drive"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.5f);
    EXPECT_EQ (file.loadFileAsString(), before);

    // "No" on the entry that is already selected reloads it.
    setValue (*processor, "treble", 0.25f);
    deliverMessages();
    choose (idOf ('A'));
    ASSERT_NE (editor->dialog(), nullptr);
    click ("No");
    EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.5f);
    EXPECT_FALSE (editor->combo().getChangeMark());
}

TEST_F (PresetEditorTest, YesSavesAUserPresetInPlaceThenLoadsTheTarget)
{
    editPreset ('B');
    choose (idOf ('A'));
    click ("Yes");
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (folder.root.getChildFile ("User/Bravo.fmrg_preset"), saved));
    // The edit went into Bravo's own file, with its uid kept, before Alpha was loaded.
    EXPECT_EQ (saved.getDoubleAttribute ("treble"), 0.25);
    EXPECT_EQ (saved.getStringAttribute ("uid"), uidOf ('B'));
    EXPECT_TRUE (prompts.warnings.isEmpty());
}

TEST_F (PresetEditorTest, YesWhoseSaveFailsSaysSoAndKeepsTheEdits)
{
    const auto user = folder.root.getChildFile ("User");
    const auto before = user.getChildFile ("Bravo.fmrg_preset").loadFileAsString();
    editPreset ('B');
    choose (idOf ('A'));
    {
        // The User folder is read-only only while the click runs. The scope ends before the checks
        // below.
        const ScopedReadOnlyFolder readOnly (user);
        click ("Yes");
    }
    EXPECT_EQ (prompts.warnings, juce::StringArray ("Write error! | Unable to write file 'Bravo.fmrg_preset': the folder is read-only"));
    // The failed save stops the switch: Bravo and its edit stay, its file is unchanged and no
    // dialog is left.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('B'));
    EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.25f);
    EXPECT_EQ (user.getChildFile ("Bravo.fmrg_preset").loadFileAsString(), before);
    EXPECT_EQ (editor->dialog(), nullptr);
}

TEST_F (PresetEditorTest, YesOnAFactoryPresetSavesAsNewThenLoadsTheTarget)
{
    // Alpha lies outside User, so Yes does not save it in place but opens Save Preset As.
    editPreset ('A');
    choose (idOf ('C'));
    click ("Yes");

    auto* dialog = editor->dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset As");
    auto* name = childOf<juce::TextEditor> (dialog->getContent());
    ASSERT_NE (name, nullptr);
    // The suggested name is the preset's name with (1) added.
    EXPECT_EQ (name->getText(), "Alpha(1)");
    name->setText ("Alpha bright");
    click ("Ok");

    const auto file = folder.root.getChildFile ("User/Alpha bright.fmrg_preset");
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (file, saved));
    EXPECT_EQ (saved.getDoubleAttribute ("treble"), 0.25);
    // The target was found again by its uid after the list was renumbered.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('C'));
    EXPECT_FLOAT_EQ (valueOf (*processor, "drive"), 1.0f);
}

TEST_F (PresetEditorTest, FailedSaveAsLoadsNothingAndSaysSo)
{
    editPreset ('A');
    choose (idOf ('C'));
    click ("Yes");
    ASSERT_NE (editor->dialog(), nullptr);
    {
        // Writes fail while this is in scope. The warning expected below is the size error.
        const ScopedDiskFull full;
        click ("Ok");
    }
    EXPECT_EQ (prompts.warnings, juce::StringArray ("Write error! | Unable to write file 'Alpha(1).fmrg_preset': "
                                                    "the file would be larger than the system allows"));
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.25f);
    // Nothing half-written is left under the suggested name.
    EXPECT_FALSE (folder.root.getChildFile ("User/Alpha(1).fmrg_preset").exists());
}

TEST_F (PresetEditorTest, SaveAsDialogNamesAndCancels)
{
    choose (idOf ('A'));
    // Records the modal result and counts its own deletion, so each case can see whether the
    // manager told the callback and whether it deleted it.
    struct Probe : juce::ModalComponentManager::Callback
    {
        Probe (int& r, int& d) : results (r), deleted (d) {}
        ~Probe() override { ++deleted; }
        void modalStateFinished (int result) override { results = result; }
        int& results;
        int& deleted;
    };

    {
        SCOPED_TRACE ("Cancel: nothing saved, the callback never told");
        int result = -1, deleted = 0;
        // Handed over with new: in every case with a Probe, it is deleted exactly once.
        manager().showSavePresetAsDialog (new Probe (result, deleted));
        click ("Cancel");
        EXPECT_EQ (result, -1);
        EXPECT_EQ (deleted, 1);
        EXPECT_FALSE (folder.root.getChildFile ("User/Alpha(1).fmrg_preset").exists());
    }
    {
        SCOPED_TRACE ("a cleared name: saved as My Preset, the callback hears success");
        int result = -1, deleted = 0;
        manager().showSavePresetAsDialog (new Probe (result, deleted));
        childOf<juce::TextEditor> (editor->dialog()->getContent())->clear();
        click ("Ok");
        EXPECT_EQ (result, 1);
        EXPECT_EQ (deleted, 1);
        EXPECT_TRUE (folder.root.getChildFile ("User/My Preset.fmrg_preset").existsAsFile());
        EXPECT_EQ (editor->combo().getText(), "My Preset");
    }
    {
        SCOPED_TRACE ("Return in the name field saves");
        // No callback.
        manager().showSavePresetAsDialog (nullptr);
        auto* name = childOf<juce::TextEditor> (editor->dialog()->getContent());
        name->setText ("Typed");
        name->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliverMessages();
        EXPECT_TRUE (folder.root.getChildFile ("User/Typed.fmrg_preset").existsAsFile());
    }
    {
        SCOPED_TRACE ("the manager gone before the action runs: nothing saved, the callback deleted untold");
        int result = -1, deleted = 0;
        manager().showSavePresetAsDialog (new Probe (result, deleted));
        childOf<juce::TextEditor> (editor->dialog()->getContent())->setText ("Orphan");
        // The click only queues the save. The manager is dropped before deliverMessages runs it,
        // so the action finds no manager.
        buttonIn (editor->dialog()->getContent(), "Ok")->triggerClick();
        editor->dropManager();
        deliverMessages();
        EXPECT_EQ (result, -1);
        EXPECT_EQ (deleted, 1);
        EXPECT_FALSE (folder.root.getChildFile ("User/Orphan.fmrg_preset").exists());
    }
}

TEST_F (PresetEditorTest, DeleteAsksThenDeletesUserPresetsOnly)
{
    choose (idOf ('B'));
    manager().showDeletePresetDialog();
    ASSERT_NE (editor->dialog(), nullptr);
    EXPECT_EQ (editor->dialog()->getName(), "Delete Preset");
    click ("Cancel");
    // Cancel leaves Bravo's file in place.
    EXPECT_TRUE (folder.root.getChildFile ("User/Bravo.fmrg_preset").existsAsFile());

    manager().showDeletePresetDialog();
    click ("Ok");
    EXPECT_FALSE (folder.root.getChildFile ("User/Bravo.fmrg_preset").exists());
    // Deleting the current Bravo loads Charlie, the preset after it in the list.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('C'));
    EXPECT_EQ (editor->combo().getText(), "Charlie");

    choose (idOf ('A'));
    manager().showDeletePresetDialog();
    click ("Ok");
    // Alpha is outside User, so Ok deletes nothing and Alpha stays loaded.
    EXPECT_TRUE (folder.root.getChildFile ("Alpha.fmrg_preset").existsAsFile());
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
}

TEST_F (PresetEditorTest, TheDeleteQuestionIsWholeOnOneLineWithTheNameShortenedInTheMiddle)
{
    // "and more " repeated 40 times makes the name too wide for one line. Its distinct start and
    // end can be found after shortening.
    const juce::String longName ("Start of a very long name " + juce::String::repeatedString ("and more ", 40) + "its End");
    struct Case
    {
        const char* what;
        juce::String attribute;
        juce::String question;
    };
    // The line breaks are XML character references for LF and for CR LF. Each break becomes a
    // single space, CR LF included. An empty expected question means the case is checked by its
    // shape instead.
    const Case cases[] {
        { "short", "Bravo", "Do you want to delete preset 'Bravo'?" },
        { "line breaks", "Alpha&#10;Bravo&#13;&#10;Charlie", "Do you want to delete preset 'Alpha Bravo Charlie'?" },
        { "long", longName, {} },
    };
    const auto& font = cmn::PluginLookAndFeel::getInstance()->font;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same file is rewritten for each case, so the list is rebuilt to pick up the new
        // name.
        folder.preset ("User/Long.fmrg_preset", presetText (uidOf ('L'), c.attribute, "0.5"));
        manager().rebuildPresetList();
        PluginPresetManager::AskUserAboutDelete remove (manager(), uidOf ('L'));
        const auto question = remove.getQuestion();
        // The text goes beside the icon: 130 pixels from the left, 10 from the right.
        EXPECT_LE (font.getStringWidthFloat (question), (float) remove.getWidth() - 140.0f);
        EXPECT_FALSE (question.containsAnyOf ("\r\n"));
        if (c.question.isNotEmpty())
        {
            EXPECT_EQ (question, c.question);
            continue;
        }
        // A long name widens the dialog to 700.
        EXPECT_EQ (remove.getWidth(), 700);
        EXPECT_TRUE (question.startsWith ("Do you want to delete preset 'Start of a")) << question;
        EXPECT_TRUE (question.endsWith ("its End'?")) << question;
        EXPECT_TRUE (question.containsChar (0x2026)) << question;
        // The limit is 700 - 140 = 560 and this floor is 700 - 180 = 520, so the shortened
        // question ends within 40 pixels of the room it has.
        EXPECT_GT (font.getStringWidthFloat (question), (float) remove.getWidth() - 180.0f) << "the room is used";
    }
}

TEST_F (PresetEditorTest, DroppedFilesAreImportedAndChosen)
{
    PresetFolder dropped;
    // The file to drop lies in a second folder, outside the manager's root.
    const auto file = dropped.preset ("new.fmrg_preset", presetText (uidOf ('N'), "Dropped", "0.5"));
    editPreset ('B');
    manager().importPresetFiles ({ file.getFullPathName() });
    deliverMessages();
    // The import is written at once; leaving the edited preset still asks first.
    EXPECT_TRUE (folder.root.getChildFile ("User/Dropped.fmrg_preset").existsAsFile());
    ASSERT_NE (editor->dialog(), nullptr);
    click ("No");
    // No discards Bravo's edit and loads the imported preset.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('N'));
    EXPECT_EQ (editor->combo().getText(), "Dropped");
}

TEST_F (PresetEditorTest, StateRestoredByTheHostIsShownAndSavedAsThatPreset)
{
    choose (idOf ('C'));
    juce::MemoryBlock charlie;
    // The state with Charlie loaded, as a host would save it.
    processor->getStateInformation (charlie);
    choose (idOf ('B'));
    ASSERT_EQ (editor->combo().getText(), "Bravo");

    // Hosts restore from threads of their own.
    std::thread host ([&] { processor->setStateInformation (charlie.getData(), (int) charlie.getSize()); });
    host.join();
    // The combo shows the restore only once messages run.
    deliverMessages();
    EXPECT_EQ (editor->combo().getText(), "Charlie");
    EXPECT_EQ (editor->combo().getSelectedId(), idOf ('C'));
    EXPECT_FALSE (editor->combo().getChangeMark());
    auto& toolbar = *editor->getToolbar();
    // Charlie is last in the list: Previous is enabled and Next is not.
    EXPECT_TRUE (toolbar.getPreviousButton().isEnabled());
    EXPECT_FALSE (toolbar.getNextButton().isEnabled());

    // Save writes the preset the user sees.
    const auto bravo = folder.root.getChildFile ("User/Bravo.fmrg_preset").loadFileAsString();
    setValue (*processor, "drive", 0.5f);
    processor->parameters.copyState();
    deliverMessages();
    EXPECT_TRUE (editor->combo().getChangeMark());
    ASSERT_TRUE (toolbar.getSaveButton().isEnabled());
    toolbar.getSaveButton().triggerClick();
    deliverMessages();
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (folder.root.getChildFile ("User/Charlie.fmrg_preset"), saved));
    EXPECT_EQ (saved.getDoubleAttribute ("drive"), 0.5);
    // Bravo, loaded before the restore, is untouched by Save.
    EXPECT_EQ (folder.root.getChildFile ("User/Bravo.fmrg_preset").loadFileAsString(), bravo);

    // A restored preset that is not listed leaves no stale name or mark behind.
    processor->setCurrentPresetUid (uidOf ('Z'));
    juce::MemoryBlock unknown;
    processor->getStateInformation (unknown);
    setValue (*processor, "treble", 0.25f);
    deliverMessages();
    processor->setStateInformation (unknown.getData(), (int) unknown.getSize());
    deliverMessages();
    EXPECT_EQ (editor->combo().getText(), "");
    EXPECT_FALSE (editor->combo().getChangeMark());
    // With no listed preset, Delete is off.
    EXPECT_FALSE (toolbar.getDeleteButton().isEnabled());
}

TEST_F (PresetEditorTest, ToolbarFollowsTheListAfterACancelledImport)
{
    // The current preset appears in the folder after the list was made.
    processor->setCurrentPresetUid (uidOf ('D'));
    manager().rebuildPresetList();
    deliverMessages();
    auto& toolbar = *editor->getToolbar();
    // Delta's file does not exist yet, so the current preset is not listed and Delete is off.
    ASSERT_FALSE (toolbar.getDeleteButton().isEnabled());
    folder.preset ("User/Delta.fmrg_preset", presetText (uidOf ('D'), "Delta", "0.0"));

    PresetFolder dropped;
    const auto file = dropped.preset ("new.fmrg_preset", presetText (uidOf ('N'), "Dropped", "0.5"));
    // The question this import opens is cancelled. The toolbar must still follow the list the
    // import rebuilt, in which Delta now appears.
    manager().importPresetFiles ({ file.getFullPathName() });
    deliverMessages();
    click ("Cancel");
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('D'));
    EXPECT_EQ (editor->combo().getText(), "Delta");
    EXPECT_TRUE (toolbar.getDeleteButton().isEnabled());
    EXPECT_TRUE (toolbar.getPreviousButton().isEnabled());
    EXPECT_TRUE (toolbar.getNextButton().isEnabled());
}

TEST_F (PresetEditorTest, TwoInstancesSharingTheFolderSeeWhatTheOtherSaved)
{
    choose (idOf ('B'));
    choose (idOf ('C'));
    ASSERT_FLOAT_EQ (valueOf (*processor, "drive"), 1.0f);

    // The other instance, in the same process, saves Bravo with other values and a new preset.
    const auto otherProcessor = makeProcessor();
    // A second manager over the same folder, with no combo.
    PluginPresetManager other (*otherProcessor, nullptr, folder.root);
    PluginPresetManager::PresetInfo bravo;
    ASSERT_TRUE (other.findPresetByUid (uidOf ('B'), bravo));
    ASSERT_TRUE (other.loadPreset (bravo.itemId));
    setValue (*otherProcessor, "drive", 0.3f);
    // Bravo saved with drive 0.3, then Delta saved as a new preset with drive 0.6.
    ASSERT_TRUE (other.saveCurrentPreset());
    setValue (*otherProcessor, "drive", 0.6f);
    ASSERT_TRUE (other.saveAsNewPreset ("Delta"));

    // This one's menu shows the new preset as soon as it opens.
    editor->combo().showPopup();
    const auto menu = describeMenu (editor->combo().createPopupMenu());
    juce::PopupMenu::dismissAllActiveMenus();
    deliverMessages();
    // Delta gets id 5, after Charlie, and Charlie keeps the tick.
    EXPECT_EQ (menu, juce::StringArray ({ "default#1", "Alpha#2", "---", "[User]", "Bravo#3", "Charlie#4*", "Delta#5" }));

    choose (idOf ('B'));
    EXPECT_FLOAT_EQ (valueOf (*processor, "drive"), 0.3f);
    // Loaded from the other instance's save, so it has no edits.
    EXPECT_FALSE (editor->combo().getChangeMark());
    // Id 5, as the menu above listed Delta.
    choose (5);
    EXPECT_EQ (editor->combo().getText(), "Delta");
    EXPECT_FLOAT_EQ (valueOf (*processor, "drive"), 0.6f);
    EXPECT_TRUE (prompts.warnings.isEmpty()) << prompts.warnings.joinIntoString ("\n");
}

TEST_F (PresetEditorTest, APresetWhoseFileWentAwayKeepsItsNameMarkAndPlace)
{
    editPreset ('B');
    auto& toolbar = *editor->getToolbar();
    // Bravo's file is removed while Bravo is loaded with an edit.
    ASSERT_TRUE (folder.root.getChildFile ("User/Bravo.fmrg_preset").deleteFile());
    ASSERT_TRUE (toolbar.getSaveButton().isEnabled());
    toolbar.getSaveButton().triggerClick();
    deliverMessages();
    ASSERT_EQ (prompts.warnings, juce::StringArray ("Write error! | Unable to write file 'Bravo.fmrg_preset': another program "
                                                    "moved or deleted it; save the preset as a new one instead"));

    EXPECT_EQ (editor->combo().getText(), "Bravo");
    EXPECT_TRUE (editor->combo().getChangeMark());
    // The name and mark stay, but no list entry matches.
    EXPECT_EQ (editor->combo().getSelectedId(), 0) << "nothing listed is ticked";
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('B'));
    EXPECT_FLOAT_EQ (valueOf (*processor, "treble"), 0.25f);
    // Its file is gone: only Save as remains.
    EXPECT_FALSE (toolbar.getSaveButton().isEnabled());
    EXPECT_FALSE (toolbar.getDeleteButton().isEnabled());
    EXPECT_TRUE (toolbar.getPreviousButton().isEnabled());
    EXPECT_TRUE (toolbar.getNextButton().isEnabled());

    // Next is the preset that came after it, once the edits are asked about.
    toolbar.getNextButton().triggerClick();
    deliverMessages();
    ASSERT_NE (editor->dialog(), nullptr);
    click ("No");
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('C'));

    // And Previous from there is the one before it.
    toolbar.getPreviousButton().triggerClick();
    deliverMessages();
    // From Charlie, Previous skips the gone Bravo and lands on Alpha.
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
}

//==============================================================================
// Pictures of the combo and the dialogs for a person to look at, as the display shows them at
// one and two times the size, written into the folder FATHOMRIG_SHOTS_DIR names. Not a check: it
// runs only from scripts/editor-screenshots.sh.
TEST_F (PresetEditorTest, Screenshots)
{
    const auto shots = juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {});
    // The pictures need a folder to go into; without one the test fails here.
    ASSERT_TRUE (shots.isNotEmpty()) << "FATHOMRIG_SHOTS_DIR names the folder for the pictures";
    const juce::File folderOut (shots);
    folderOut.createDirectory();

    folder.preset ("Factory/Deep Sub.fmrg_preset", presetText (uidOf ('D'), "Deep Sub", "0.1"));
    folder.preset ("Factory/Grit and Growl.fmrg_preset", presetText (uidOf ('E'), "Grit and Growl", "0.9"));
    // Long names that differ at the end, and a link that leads nowhere, named at the menu's end.
    const juce::String longName = "Slow and Round Fingerstyle Bass for the Late Evening Set, Valve Preamp Up Front";
    folder.preset ("Factory/Long.fmrg_preset", presetText (uidOf ('F'), longName, "0.3"));
    folder.preset ("Factory/Long(1).fmrg_preset", presetText (uidOf ('G'), longName + "(1)", "0.3"));
    folder.root.getChildFile ("Moved away").createSymbolicLink (folder.root.getChildFile ("Old Presets"), true);
    // Damaged presets are named there too, with the reason.
    folder.write ("Factory/Empty.fmrg_preset", "");
    // Ends inside the root element's uid attribute, so the file cannot be parsed.
    folder.write ("User/Half saved.fmrg_preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvane-Fathomrig uid=\"");
    folder.preset ("User/Long.fmrg_preset",
                   presetText (uidOf ('L'), "Warm Wobbly Walking Bass With Wide Wah And A Very Long Tail&#10;Second Line", "0.5"));
    // "Deep bass" in Chinese and Japanese.
    folder.preset ("User/CJK.fmrg_preset", presetText (uidOf ('K'), juce::CharPointer_UTF8 ("\xe4\xbd\x8e\xe9\x9f\xb3 "
                                                                                     "\xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9"), "0.5"));
    // Clears cached typefaces so the fonts needed for the new names are looked up again.
    juce::Typeface::clearTypefaceCache();
    manager().rebuildPresetList();

    for (auto scale : { 1.0f, 2.0f })
    {
        // Scales the whole desktop, so the window and the area grabbed grow with scale.
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        editor->setSize (720, 400);
        deliverMessages();
        // Repaints, runs messages and then the dispatch loop for 200 ms so the window is drawn on
        // screen. It then grabs the editor's area with the import command, in physical pixels: at
        // 2x, a 720 by 400 editor at (100, 50) becomes the crop 1440x800+200+100.
        auto save = [&] (const juce::String& name)
        {
            editor->repaint();
            deliverMessages();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            const auto area = (editor->getScreenBounds().toFloat() * scale).toNearestInt();
            juce::ChildProcess grab;
            if (grab.start (juce::StringArray { "/usr/bin/import", "-window", "root", "-crop",
                                                juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                                    + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                                folderOut.getChildFile (name + (scale > 1.0f ? "@2x" : "") + ".png").getFullPathName() }))
                grab.waitForProcessToFinish (10000);
        };

        setValue (*processor, "treble", 0.5f);
        editPreset ('B');
        save ("combo-changed");

        // The menu closes itself soon when the test's window is not in front, so it is drawn at once.
        editor->setSize (973, 600);
        editor->combo().showPopup();
        {
            const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            // Opened on an existing file, the stream would append. Moving to 0 and truncating
            // replaces a picture left by an earlier run.
            juce::FileOutputStream out (folderOut.getChildFile (juce::String ("combo-menu-drawn") + (scale > 1.0f ? "@2x" : "") + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
        editor->setSize (720, 400);
        deliverMessages();
        save ("combo-menu");
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMessages();

        choose (idOf ('A'));
        save ("dialog-save-changes");
        click ("Cancel");

        manager().showSavePresetAsDialog (nullptr);
        deliverMessages();
        save ("dialog-save-as");
        click ("Cancel");

        manager().showDeletePresetDialog();
        deliverMessages();
        save ("dialog-delete");
        click ("Cancel");

        // The edits asked about first are left.
        choose (idOf ('L'));
        // A question comes up only if the earlier steps left edits.
        if (editor->dialog() != nullptr)
            click ("No");
        manager().showDeletePresetDialog();
        deliverMessages();
        save ("dialog-delete-long-name");
        click ("Cancel");

        choose (idOf ('K'));
        save ("combo-cjk");
        editor->combo().showPopup();
        deliverMessages();
        save ("combo-menu-cjk");
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMessages();
        manager().showSavePresetAsDialog (nullptr);
        deliverMessages();
        save ("dialog-save-as-cjk");
        if (auto* field = childOf<juce::TextEditor> (editor->dialog()->getContent()))
            field->insertTextAtCaret (juce::String::repeatedString ("Long name ", 120));
        save ("dialog-save-as-cut");
        click ("Cancel");

        setValue (*processor, "treble", 0.5f);
        editPreset ('A');
        choose (idOf ('C'));
        save ("dialog-save-changes-as-new");
        click ("Cancel");

        // The file boxes are the system's own windows: the whole screen is taken while they wait.
        PluginPresetManager::setPrompts (nullptr);
        auto nativeBox = [&] (const juce::String& name, const std::function<void()>& showBox)
        {
            // Fires 400 ms later, while showBox is still running. It grabs the whole screen, then
            // closes the topmost modal component with result 0 so showBox can return.
            juce::Timer::callAfterDelay (400, [&, name]
            {
                juce::ChildProcess grab;
                if (grab.start (juce::StringArray { "/usr/bin/import", "-window", "root",
                                                    folderOut.getChildFile (name + (scale > 1.0f ? "@2x" : "") + ".png").getFullPathName() }))
                    grab.waitForProcessToFinish (10000);
                if (auto* box = juce::ModalComponentManager::getInstance()->getModalComponent (0))
                    box->exitModalState (0);
            });
            showBox();
        };
        auto writeOnto = [] (const juce::File& file)
        {
            juce::XmlElement element ("Korvane-Fathomrig");
            // Writing onto the existing Alpha file or into /proc brings up the replace box and the
            // write error box.
            PluginPresetManager::writePresetFile (element, file, false);
        };
        nativeBox ("native-replace", [&] { writeOnto (folder.root.getChildFile ("Alpha.fmrg_preset")); });
        nativeBox ("native-write-error", [&] { writeOnto (juce::File ("/proc/Alpha.fmrg_preset")); });

        // What another program did to a user preset's file: put another preset in its place, moved it.
        const auto echo = folder.preset ("User/Echo.fmrg_preset", presetText (uidOf ('H'), "Echo", "0.5"));
        const auto fromSync = presetText (uidOf ('S'), "Echo from the laptop", "0.7");
        manager().rebuildPresetList();
        manager().loadPreset (idOf ('H'));
        // Another preset's text is written over Echo's file after Echo was loaded, so saving or
        // deleting finds a different preset there.
        folder.preset ("User/Echo.fmrg_preset", fromSync);
        nativeBox ("native-save-replaced", [&] { manager().saveCurrentPreset(); });
        folder.preset ("User/Echo.fmrg_preset", presetText (uidOf ('H'), "Echo", "0.5"));
        manager().rebuildPresetList();
        manager().loadPreset (idOf ('H'));
        folder.preset ("User/Echo.fmrg_preset", fromSync);
        nativeBox ("native-delete-replaced", [&] { manager().deletePreset (uidOf ('H')); });
        folder.preset ("User/Echo.fmrg_preset", presetText (uidOf ('H'), "Echo", "0.5"));
        manager().rebuildPresetList();
        manager().loadPreset (idOf ('H'));
        // Echo's file is moved; later the moved copy is deleted too, so loading finds no file at
        // all.
        echo.moveFileTo (echo.getSiblingFile ("Echo, kept.fmrg_preset"));
        nativeBox ("native-delete-moved", [&] { manager().deletePreset (uidOf ('H')); });
        // Taken while the list still has Echo, before its last file is deleted.
        const auto id = idOf ('H');
        echo.getSiblingFile ("Echo, kept.fmrg_preset").deleteFile();
        nativeBox ("native-read-error", [&] { manager().loadPreset (id); });

        const auto bravo = folder.root.getChildFile ("User/Bravo.fmrg_preset");
        setValue (*processor, "treble", 0.5f);
        editPreset ('B');
        ::chmod (bravo.getFullPathName().toRawUTF8(), 0444);
        // Bravo's file is made read-only just for this save and given back its mode afterwards.
        nativeBox ("native-write-error-read-only", [&] { manager().saveCurrentPreset(); });
        ::chmod (bravo.getFullPathName().toRawUTF8(), 0644);
        PluginPresetManager::setPrompts (&prompts);

        // The current preset's file went away: the name stays, with the change mark.
        editPreset ('C');
        // Moving Charlie's file away makes the save fail. It is moved back and Charlie reloaded
        // afterwards.
        folder.root.getChildFile ("User/Charlie.fmrg_preset").moveFileTo (folder.root.getChildFile ("Charlie.bak"));
        manager().saveCurrentPreset();
        deliverMessages();
        save ("combo-file-gone");
        folder.root.getChildFile ("Charlie.bak").moveFileTo (folder.root.getChildFile ("User/Charlie.fmrg_preset"));
        manager().rebuildPresetList();
        manager().loadPreset (idOf ('C'));
        deliverMessages();

        // G has the long name with (1), which differs from F only at its end.
        manager().loadPreset (idOf ('G'));
        manager().refreshCombo();
        deliverMessages();
        save ("combo-long-name");
    }
    // The scale is global to the process, so it is reset for the tests that follow.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

namespace
{
/** The combo alone showing one name, as painted at 1x. */
juce::Image comboShowing (const juce::String& name, int width = 220)
{
    // A combo with no editor. An empty name leaves it with no items at all; otherwise its one item
    // is selected without notification.
    cmn::PluginPresetCombo combo (nullptr);
    combo.setSize (width, 28);
    if (name.isNotEmpty())
    {
        combo.addItem (name, 1);
        combo.setSelectedId (1, juce::dontSendNotification);
    }
    return combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f);
}

// True when every pixel in the area is equal in both images.
bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (PluginPresetCombo, ALongNameIsShortenedInTheMiddleBeforeTheArrow)
{
    const auto width = 220;
    const auto textArea = cmn::PluginPresetCombo::getTextArea (width, 28);
    EXPECT_LE (textArea.getRight(), width - 27 - 2) << "clear of the arrow";

    const auto longName = comboShowing ("Warm Wobbly Walking Bass With Wide Wah", width);
    const auto noName = comboShowing ({}, width);
    // Nothing of the name reaches the arrow, and the name does reach the end of its area.
    EXPECT_TRUE (samePixels (longName, noName, { textArea.getRight(), 0, width - textArea.getRight(), 28 }));
    EXPECT_FALSE (samePixels (longName, noName, { textArea.getRight() - 12, 0, 12, 28 }));

    // Its end stays visible: names that differ only there look different.
    const auto numbered = comboShowing ("Warm Wobbly Walking Bass With Wide Wah(1)", width);
    // Names that differ only in their last characters still paint differently inside the text
    // area.
    EXPECT_FALSE (samePixels (longName, numbered, textArea));
}

TEST (PluginPresetCombo, ANameWithLineBreaksShowsOnOneLine)
{
    const auto oneLine = comboShowing ("Alpha Bravo");
    // LF, CR LF and a double LF must each paint exactly like the single space.
    for (const auto* name : { "Alpha\nBravo", "Alpha\r\nBravo", "Alpha\n\nBravo" })
        EXPECT_TRUE (samePixels (comboShowing (name), oneLine, oneLine.getBounds())) << juce::String (name).quoted();
}

TEST_F (PresetEditorTest, NamesInChineseJapaneseOrKoreanShowTheirCharactersInTheComboTheListAndTheNameField)
{
    // Names of two characters, which empty boxes would draw alike: "Chinese", "Japan" in kanji,
    // "solo" in katakana, and "Korea" where a system font has Hangul syllables (Droid Sans Fallback
    // has none).
    std::vector<juce::String> names;
    for (const auto* utf8 : { "\xe4\xb8\xad\xe6\x96\x87", "\xe6\x97\xa5\xe6\x9c\xac", "\xe3\x82\xbd\xe3\x83\xad",
                              "\xed\x95\x9c\xea\xb5\xad" })
    {
        const juce::String name (juce::CharPointer_UTF8 { utf8 });
        // A name is kept only when some system font has its first character.
        if (cmn::platform::findFontForCharacter ("sans-serif", name[0]).file.existsAsFile())
            names.push_back (name);
    }
    // At least three of the four names are needed.
    if (names.size() < 3)
        GTEST_SKIP() << "no system font has Chinese and Japanese characters (install fonts-droid-fallback)";
    // Typefaces made before the theme became the default have no fallback.
    juce::Typeface::clearTypefaceCache();

    auto& lf = *cmn::PluginLookAndFeel::getInstance();
    const std::function<juce::Image (const juce::String&)> places[] {
        [] (const juce::String& name) { return comboShowing (name); },
        [&lf] (const juce::String& name)
        {
            juce::Image image (juce::Image::ARGB, 200, lf.getItemHeight(), true);
            juce::Graphics g (image);
            // Drawn as an active item that is neither highlighted nor ticked, with no submenu,
            // shortcut or icon.
            lf.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, name, {}, nullptr, nullptr);
            return image;
        },
        [this] (const juce::String& name)
        {
            PluginPresetManager::AskUserAboutPresetName dialog (manager(), name, nullptr);
            auto* field = childOf<juce::TextEditor> (&dialog);
            // Clearing the selection keeps a highlight out of the picture, so only the characters
            // can make two pictures differ.
            field->setHighlightedRegion ({});
            return field->createComponentSnapshot (field->getLocalBounds(), true, 1.0f);
        },
    };
    const char* placeNames[] { "combo", "list", "name field" };
    for (int place = 0; place < 3; ++place)
    {
        SCOPED_TRACE (placeNames[place]);
        // Empty boxes look alike whatever the characters: drawn, each name has a picture of its own.
        std::vector<juce::Image> drawn;
        for (const auto& name : names)
            drawn.push_back (places[place] (name));
        // Every pair of names must differ; one pair painted alike fails the check.
        for (size_t a = 0; a < drawn.size(); ++a)
            for (size_t b = a + 1; b < drawn.size(); ++b)
                EXPECT_FALSE (samePixels (drawn[a], drawn[b], drawn[a].getBounds())) << names[a] << " and " << names[b];
    }
}

TEST_F (PresetEditorTest, ANameCutAtTheLongestSaysSo)
{
    PluginPresetManager::AskUserAboutPresetName dialog (manager(), "Alpha", nullptr);
    auto* field = childOf<juce::TextEditor> (&dialog);
    field->setHighlightedRegion ({ 0, field->getTotalNumChars() });
    // Replaces the whole text with exactly the longest allowed number of characters.
    field->insertTextAtCaret (juce::String::repeatedString ("b", PluginPresetManager::maxPresetNameLength));
    EXPECT_EQ (dialog.getNotice(), "") << "a name of the longest length is whole";

    // Two more characters at the caret are dropped, the length stays at the maximum, and the
    // notice appears.
    field->insertTextAtCaret ("cd");
    EXPECT_EQ (field->getTotalNumChars(), PluginPresetManager::maxPresetNameLength);
    EXPECT_EQ (dialog.getNotice(), "Cut to 1000 characters, the longest a name can be.");
}
