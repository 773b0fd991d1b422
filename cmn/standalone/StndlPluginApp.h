#pragma once

#include "StndlPluginFrameWnd.h"

#include "cmn/platform/InstanceChannel.h"
#include "cmn/platform/QuitSignals.h"
#include "cmn/processor/PluginSettings.h"

namespace cmn
{

/** The standalone program: one main window per user session, with its settings saved on every
    ordinary way out (close button, quit request, log-out, termination signals). */
class StndlPluginApp : public juce::JUCEApplication
{
public:
    StndlPluginApp();
    ~StndlPluginApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    virtual StndlPluginFrameWnd* createWindow();

private:
    // Made before and gone after everything else, so that signals and later starts are handled
    // for the whole life of the window.
    std::unique_ptr<platform::QuitSignals> quitSignals;
    std::unique_ptr<platform::InstanceChannel> instanceChannel;

public:
    SettingsStorage appProperties;
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginApp)
};

} // namespace cmn
