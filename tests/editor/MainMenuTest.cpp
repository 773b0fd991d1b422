// The main menu in the side panel: its rows in the plug-in and the standalone program, how a chosen
// row runs, each row's action, the header and the footer.
#include "TestEditor.h"
#include "cmn/editor/PluginEditorMainMenu.h"
#include "cmn/online/PluginAboutBox.h"
#include "cmn/online/VersionIsAppOfDateDialog.h"
#include "cmn/presets/PluginPresetDialogs.h"
#include "online/OnlineTestSupport.h"
#include "platform/RecordingOpener.h"

#include <gtest/gtest.h>

using cmn::PluginEditor;
using namespace editortest;

namespace
{
using R = juce::Rectangle<int>;

class MainMenuTest : public EditorWindowTest
{
protected:
    static PluginEditor::MainMenuContent& contentOf (PluginEditor& editor)
    {
        return dynamic_cast<PluginEditor::MainMenuContent&> (*editor.getSidePanel()->getContent());
    }

    /** The centre of a menu row in the editor, with the panel open. */
    static juce::Point<int> rowCentre (PluginEditor& editor, int row)
    {
        auto& list = contentOf (editor).getList();
        const auto inList = list.getRowPosition (row, true).getCentre();
        return editor.getLocalPoint (&list, inList);
    }

    static void openMenu (PluginEditor& editor)
    {
        ASSERT_TRUE (openSidePanel (editor));
    }
};

} // namespace

TEST (MainMenuLayout, HeaderLogoSquare)
{
    EXPECT_EQ (PluginEditor::MainMenuHeader::logoArea (250, 60), juce::Rectangle<float> (15.0f, 15.0f, 30.0f, 30.0f));
    EXPECT_EQ (PluginEditor::MainMenuHeader::logoArea (250, 20), juce::Rectangle<float> (2.0f, 15.0f, 30.0f, 5.0f));
}

TEST_F (MainMenuTest, ListHeaderAndFooterOfTheMenu)
{
    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    openMenu (*editor);
    auto& content = contentOf (*editor);
    EXPECT_EQ (content.getList().getRowHeight(), 44);
    EXPECT_EQ (content.getList().getModel(), editor.get());
    EXPECT_EQ (content.getList().getBounds(), R (0, 0, 250, 360));
    EXPECT_EQ (content.getFooter().getBounds(), R (0, 360, 250, 60));
    EXPECT_EQ (content.getFooter().getLines(), juce::StringArray ({ "Korvane Fathomrig", "Version 1.4.0, OGL" }));
    EXPECT_EQ (editor->getMouseCursorForRow (0), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The header is the header colour with the logo in its square.
    auto& header = *editor->getSidePanel()->getTitleBarComponent();
    const auto image = header.createComponentSnapshot (header.getLocalBounds());
    const auto headerColour = cmn::PluginLookAndFeel::getInstance()->headerColour;
    EXPECT_EQ (image.getPixelAt (100, 30), headerColour);
    int logoPixels = 0;
    for (int y = 15; y < 45; ++y)
        for (int x = 15; x < 45; ++x)
            logoPixels += image.getPixelAt (x, y) != headerColour ? 1 : 0;
    EXPECT_GT (logoPixels, 100);
}

TEST_F (MainMenuTest, AChosenRowClosesTheMenuAtOnceAndRunsOnALaterTurn)
{
    presets.add (*processor, "A", uidOf ('A'), 0.2f);
    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    cmn::PluginPresetCombo::presetMenuItemChosen (2, &editor->getToolbar()->getPresetCombo());
    deliverMessages();
    ASSERT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));

    // "Reset to defaults", chosen by a click on its row.
    openMenu (*editor);
    click (*editor, rowCentre (*editor, 0));
    EXPECT_FALSE (editor->getSidePanel()->isPanelShowing());
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A')) << "not yet";
    EXPECT_EQ (contentOf (*editor).getList().getNumSelectedRows(), 0);
    deliverMessages();
    EXPECT_EQ (processor->getCurrentPresetUid(), cmn::PluginProcessor::defaultPresetUid);

    // However the selection changes, the row runs; but not once the editor is gone.
    cmn::PluginPresetCombo::presetMenuItemChosen (2, &editor->getToolbar()->getPresetCombo());
    deliverMessages();
    openMenu (*editor);
    contentOf (*editor).getList().selectRow (0);
    EXPECT_FALSE (editor->getSidePanel()->isPanelShowing());
    editor.reset();
    deliverMessages();
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
}

TEST_F (MainMenuTest, EveryRowOfThePluginWorks)
{
    // The update server and the probe site on this machine, with this version as the latest.
    LoopbackHttpServer server ([] (const juce::String& path)
    {
        return LoopbackHttpServer::text (path.startsWith ("/updates/")
                                             ? R"({"Linux": {"version": "1.4.0", "url": "https://k.example/F.deb", "size": "1"}})"
                                             : "home");
    });
    const online_test::ScopedOnlineSettings settings (online_test::configFor (server));

    presets.add (*processor, "A", uidOf ('A'), 0.2f);
    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    ASSERT_EQ (editor->getNumRows(), 4);
    auto choose = [&] (int row)
    {
        openMenu (*editor);
        click (*editor, rowCentre (*editor, row));
        deliverMessages();
    };

    // Reset to defaults asks first when the current preset has unsaved changes.
    cmn::PluginPresetCombo::presetMenuItemChosen (2, &editor->getToolbar()->getPresetCombo());
    deliverMessages();
    processor->param ("drive").setValueNotifyingHost (0.9f);
    deliverMessages();
    choose (0);
    EXPECT_NE (openDialog<cmn::PluginPresetManager::AskUserAboutSaveChanges> (*editor), nullptr);
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('A'));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    deliverMessages();

    // Open preset folder hands the folder to the desktop as one argument.
    {
        RecordingOpener opener;
        choose (1);
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray (presets.root.getFullPathName()));
    }

    // The update check asks the server once the probe site answered, then says the version is current.
    choose (2);
    ASSERT_TRUE (pumpUntil ([&] { return openDialog<cmn::VersionIsAppOfDateDialog> (*editor) != nullptr; }));
    EXPECT_EQ (openDialog<cmn::VersionIsAppOfDateDialog> (*editor)->message,
               "The current version of \"Korvane-Fathomrig\" is up to date.");
    EXPECT_EQ (server.getRequestedPaths(), juce::StringArray ({ "/probe", "/updates/Korvane-Fathomrig.json" }));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    deliverMessages();

    // About opens the about box over the editor.
    choose (3);
    EXPECT_NE (openDialog<cmn::PluginAboutBox> (*editor), nullptr);
}

TEST_F (MainMenuTest, TheStandaloneRowsReachTheProgram)
{
    auto standalone = makeTestProcessor (juce::AudioProcessor::wrapperType_Standalone);
    TestHost host;
    auto editor = openTestEditor (*standalone, 973, 600);
    host.setSize (973, 600);
    host.addAndMakeVisible (*editor);
    show (host);
    ASSERT_EQ (editor->getNumRows(), 6);

    openMenu (*editor);
    click (host, rowCentre (*editor, 0));
    deliverMessages();
    EXPECT_EQ (host.settingsShownFor, editor.get());

    openMenu (*editor);
    click (host, rowCentre (*editor, 5));
    deliverMessages();
    EXPECT_EQ (host.quits, 1);
}

TEST_F (MainMenuTest, NothingStaysOverTheEditorOnceTheMenuAndItsNoticeHaveClosed)
{
    // No site answers: the update check's notice says so at once.
    cmn::OnlineConfig offline;
    offline.probeSites = { "http://127.0.0.1:9/" };
    const online_test::ScopedOnlineSettings settings (offline);

    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    auto& panel = *editor->getSidePanel();
    const auto corner = editor->getLocalBounds().getBottomRight() - juce::Point<int> (40, 40);
    auto pixel = [&] { return editor->createComponentSnapshot ({ corner.x, corner.y, 1, 1 }).getPixelAt (0, 0); };
    const auto undimmed = pixel();
    auto& menuButton = editor->getToolbar()->getMenuButton();
    const auto menuButtonCentre = editor->getLocalPoint (&menuButton, menuButton.getLocalBounds().getCentre());

    // No dimming and nothing modal left, and the next click on the menu button opens the menu.
    auto expectEditorAsItWas = [&]
    {
        ASSERT_TRUE (waitForSlide (panel));
        waitForAnimations();
        EXPECT_FALSE (panel.isPanelShowing());
        EXPECT_EQ (pixel(), undimmed) << pixel().toDisplayString (true);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        click (*editor, menuButtonCentre);
        ASSERT_TRUE (waitForSlide (panel));
        EXPECT_TRUE (panel.isPanelShowing());
        click (*editor, editor->getLocalBounds().getCentre());
        ASSERT_TRUE (waitForSlide (panel));
        waitForAnimations();
    };

    {
        SCOPED_TRACE ("the notice closed by its button");
        ASSERT_TRUE (openSidePanel (*editor));
        click (*editor, rowCentre (*editor, 2));
        ASSERT_TRUE (pumpUntil ([&] { return openDialog<cmn::VersionIsAppOfDateDialog> (*editor) != nullptr; }));
        auto& ok = openDialog<cmn::VersionIsAppOfDateDialog> (*editor)->okButton;
        click (*editor, editor->getLocalPoint (&ok, ok.getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return openDialog<cmn::VersionIsAppOfDateDialog> (*editor) == nullptr; }));
        expectEditorAsItWas();
    }
    {
        // The second click lands on the dimming before the panel has begun to slide in, and closes it.
        SCOPED_TRACE ("the menu button clicked twice at once");
        click (*editor, menuButtonCentre);
        click (*editor, menuButtonCentre);
        expectEditorAsItWas();
    }
}
