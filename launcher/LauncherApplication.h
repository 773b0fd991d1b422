#pragma once

#include "AppLookAndFeel.h"

#include <memory>

/** Starts the program that lies next to this one under the same name with another extension,
    brings its window to the front and ends; a missing or unstartable program is reported in a
    warning box. One source makes both builds: FATHOMRIG_INSTALLER_BUILD selects the installer's
    name, target extension and texts. */
class LauncherApplication : public juce::JUCEApplication
{
public:
    LauncherApplication() = default;
    ~LauncherApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    /** Starts the target with this program's own arguments, shows the box on failure and ends
        the process with exit code 1; never returns. */
    void initialise (const juce::String& commandLineParameters) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    /** Starts the target in a session of its own with this program's arguments, then waits up to
        about 5 seconds for its first window and raises it. Returns true when no process could be
        created, or the target was refused (it is a launcher itself, or an installer payload that
        others could have changed), false when it was (whether or not a window turned up). */
    static bool runTargetProcess (const juce::File& target);
    /** The box's title in the launcher build, made from this program's own file name. */
    static juce::String getMessageTitle();
    static void showWarning (const juce::String& title, const juce::String& message);

    std::unique_ptr<AppLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LauncherApplication)
};
