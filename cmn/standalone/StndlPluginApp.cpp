#include "StndlPluginApp.h"

#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"

#include <iostream>

namespace cmn
{

StndlPluginApp::StndlPluginApp()
{
    setSettingsStorage (appProperties, "_app", ".cfg");
}

StndlPluginApp::~StndlPluginApp() = default;

const juce::String StndlPluginApp::getApplicationName()
{
    return PluginProcessor::appIdText;
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool StndlPluginApp::moreThanOneInstanceAllowed()
{
    // JUCE's own check on Linux is one lock file in /var/tmp for all users, and its message to
    // the running instance is never sent; initialise uses a per-user channel instead.
    return true;
}

void StndlPluginApp::initialise (const juce::String& commandLine)
{
    // JUCE would go on without a display and crash on the first window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": no X display could be opened; this program needs a graphical "
                                             "display (is DISPLAY set?)" << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    quitSignals = std::make_unique<platform::QuitSignals> ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    // One instance per settings file, whatever runtime folder the environment names. Settings kept
    // in memory have no file to share.
    const auto settingsFile = appProperties.getUserSettings()->getFile();
    const auto claim = platform::InstanceChannel::claim (
        getApplicationName(), commandLine,
        [this] (const juce::String& otherCommandLine) { anotherInstanceStarted (otherCommandLine); },
        instanceChannel, settingsFile == juce::File() ? juce::File() : settingsFile.withFileExtension (".lock"));
    if (claim == platform::InstanceChannel::Claim::alreadyRunning)
    {
        quit();
        return;
    }

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
}

StndlPluginFrameWnd* StndlPluginApp::createWindow()
{
    const PluginLookAndFeel lookAndFeel;
    return new StndlPluginFrameWnd (getApplicationName(), lookAndFeel.windowColour, appProperties.getUserSettings(), {},
                                    {});
}

void StndlPluginApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StndlPluginApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;
    // A minimised window would otherwise come to the front still as an icon.
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    if (auto* content = mainWindow->getContentComponent())
        if (auto* peer = content->getPeer())
            peer->toFront (true);
}

void StndlPluginApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // Dismissed from the top of the stack down (JUCE's own cancelAllModalComponents starts at the
    // bottom), then asked again once they have gone.
    auto& modal = *juce::ModalComponentManager::getInstance();
    if (const auto numModal = modal.getNumModalComponents(); numModal > 0)
    {
        for (int i = 0; i < numModal; ++i)
            if (auto* top = modal.getModalComponent (0))
                top->exitModalState (0);

        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

} // namespace cmn

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
