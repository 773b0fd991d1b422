#pragma once

#include "PluginVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginLatestVersionChecker;

/** The offer of a newer version with its release notes, in a window of its own. OK starts the
    download. The dialog holds the checker weakly: OK after the editor (and its checker) closed
    only closes the window. */
class PluginLatestVersionUserDialog : public juce::Component,
                                      public juce::Button::Listener
{
public:
    PluginLatestVersionUserDialog (PluginLatestVersionChecker* checker, const juce::String& appId,
                                   const juce::String& releaseNotes);
    ~PluginLatestVersionUserDialog() override;

    /** Opens the offer in its own modal window; the window deletes itself and the dialog when
        dismissed. latestVersion is not shown. */
    static void show (PluginLatestVersionChecker* checker, VersionNumber latestVersion, const juce::String& appId,
                      const juce::String& releaseNotes);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::WeakReference<PluginLatestVersionChecker> checker;
    juce::Label contentLabel { "Content Label" };
    juce::Label changeLogLabel { "Change Log Label" };
    juce::TextButton okButton { "OK Button" };
    juce::TextButton cancelButton { "Cancel Button" };
    juce::TextEditor changeLog { "Change Log" };
    std::unique_ptr<juce::Drawable> icon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};

} // namespace cmn
