/*
 * Builds the offer of a newer version: a fixed-size component with the offer text, read-only
 * release notes, an icon and OK and Cancel buttons, which show() places in a dialog window
 * launched asynchronously. Beyond its widgets the dialog's only state is a weak reference to the
 * checker. OK closes the window and, if the checker still exists, replaces the checker's
 * downloader with a new one and starts its thread. Cancel or Escape only closes the window.
 */
#include "PluginLatestVersionUserDialog.h"
#include "PluginLatestVersionChecker.h"
#include "PluginLatestVersionDownloader.h"
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
// Every "_VER_" in the text becomes appId: with appId "Synth", "a new version of '_VER_'" reads "a
// new version of 'Synth'".
juce::String withAppId (const char* text, const juce::String& appId)
{
    return juce::String (text).replace ("_VER_", appId);
}

// The shared look of both labels: 15-point text from the top left, not editable by click or double
// click, and set without notifying listeners.
void setUpLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setJustificationType (juce::Justification::topLeft);
    label.setEditable (false, false, false);
}
} // namespace

PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (PluginLatestVersionChecker* checkerToUse,
                                                              const juce::String& appId,
                                                              const juce::String& releaseNotes)
    : checker (checkerToUse)
{
    setUpLabel (contentLabel, withAppId ("A new version of '_VER_' is available - would you like to download it?", appId));
    addAndMakeVisible (contentLabel);

    // Both buttons report to buttonClicked, which tells them apart by their addresses.
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
    okButton.setButtonText ("OK");
    cancelButton.setButtonText ("Cancel");

    setUpLabel (changeLogLabel, "Release Notes:");
    addAndMakeVisible (changeLogLabel);

    // The notes wrap at word boundaries and scroll, but cannot be edited, show no caret and offer
    // no context menu.
    changeLog.setMultiLine (true, true);
    changeLog.setReturnKeyStartsNewLine (true);
    changeLog.setReadOnly (true);
    changeLog.setScrollbarsShown (true);
    changeLog.setCaretVisible (false);
    changeLog.setPopupMenuEnabled (false);
    changeLog.setText (releaseNotes, false);
    addAndMakeVisible (changeLog);

    // paint skips the icon when this leaves it null.
    icon.reset (BinResManager::createDrawable (1.0f));
    // The size matches the fixed coordinates in resized, where the buttons are placed relative to
    // the bottom-right corner.
    setSize (518, 269);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog() = default;

void PluginLatestVersionUserDialog::show (PluginLatestVersionChecker* checker, VersionNumber,
                                          const juce::String& appId, const juce::String& releaseNotes)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = withAppId ("A new version of '_VER_' is available", appId);
    options.dialogBackgroundColour = PluginLookAndFeel::getInstance()->windowColour;
    options.content.setOwned (new PluginLatestVersionUserDialog (checker, appId, releaseNotes));
    // With no component to centre around, the window is centred on the screen rather than over the
    // editor.
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // This returns at once, and button clicks arrive later on the message thread.
    options.launchAsync();
}

void PluginLatestVersionUserDialog::resized()
{
    contentLabel.setBounds (88, 40, 397, 51);
    changeLogLabel.setBounds (22, 92, 341, 24);
    changeLog.setBounds (24, 112, 476, 102);
    okButton.setBounds (getWidth() - 178, getHeight() - 37, 70, 28);
    cancelButton.setBounds (getWidth() - 94, getHeight() - 37, 70, 28);
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->windowColour);
    if (icon != nullptr)
        icon->drawWithin (g, { 20.0f, 17.0f, 64.0f, 64.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    // The window is found through the parent chain, so a click outside a DialogWindow does
    // nothing.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    if (button == &okButton)
    {
        window->exitModalState (1);
        // The editor may have closed while the offer was open; then there is nothing to download into.
        if (auto* owner = checker.get())
        {
            // Any earlier downloader is destroyed before the new one is made; assigning alone
            // would destroy it only after its successor already existed.
            owner->downloader.reset();
            owner->downloader = std::make_unique<PluginLatestVersionDownloader> (*owner);
            // The checker owns the downloader from here on; launchThread shows the progress window
            // and runs the download on the downloader's thread.
            owner->downloader->launchThread();
        }
    }
    else if (button == &cancelButton)
    {
        window->exitModalState (0);
    }
}

} // namespace cmn
