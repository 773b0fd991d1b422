// Quitting ends JUCE's message loop for the rest of the process, so this test has a program of its own.
#include "StandaloneTestSupport.h"

#include "cmn/standalone/StndlPluginApp.h"
#include "cmn/processor/PluginSettings.h"
#include "cmn/standalone/StndlPluginClientWnd.h"

#include <sys/stat.h>

using namespace standalone_test;

TEST (StndlPluginApp, AQuitRequestWithADialogOpenDismissesItAndQuitsWithTheStateSaved)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A runtime folder of its own, so that no other instance on this machine counts as running.
    const auto runtime = juce::File::createTempFile ("runtime");
    runtime.createDirectory();
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    setenv ("JACK_DEFAULT_SERVER", ("fr-standalone-absent-" + juce::String (getpid())).toRawUTF8(), 1);

    // Settings the user made private stay private when saved.
    const auto file = cmn::getSettingsFile (cmn::makeSettingsOptions ("_app", ".cfg"));
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0);

    cmn::StndlPluginApp app;
    app.initialise ({});
    ASSERT_NE (app.mainWindow, nullptr);
    pump();

    auto& client = dynamic_cast<cmn::StndlPluginClientWnd&> (*app.mainWindow->getContentComponent());
    client.showAudioSettings (*client.getEditor());
    pump();
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    juce::Component::SafePointer<juce::Component> dialog (modal.getModalComponent (0));
    auto* messages = juce::MessageManager::getInstance();

    app.systemRequestedQuit();
    EXPECT_EQ (modal.getNumModalComponents(), 0);
    EXPECT_TRUE (app.appProperties.getUserSettings()->containsKey ("filterState"));
    // The quit itself comes with the next request, once the dialog has gone.
    EXPECT_FALSE (messages->hasStopMessageBeenSent());
    for (int i = 0; i < 250 && ! messages->hasStopMessageBeenSent(); ++i)
        pump (20);
    EXPECT_TRUE (messages->hasStopMessageBeenSent());
    EXPECT_EQ (dialog.getComponent(), nullptr);

    app.shutdown();
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr) << file.getFullPathName();
    for (const auto* key : { "filterState", "posX", "posY", "shouldMuteInput", "audioSetup" })
        EXPECT_NE (saved->getChildByAttribute ("name", key), nullptr) << key;
    struct stat info {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    runtime.deleteRecursively();
}
