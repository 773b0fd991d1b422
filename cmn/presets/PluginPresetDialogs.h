#pragma once

#include "PluginPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

// The preset manager's questions, each the content of an in-editor dialog. A button copies what
// its action needs, closes the dialog and posts the action, which reaches the manager only
// through a weak reference: a manager gone by then turns it into nothing.

/** Asks for the name of a preset saved as new. */
class PluginPresetManager::AskUserAboutPresetName : public juce::Component
{
public:
    /** Takes the callback (may be null), which hears 1 after a successful save, 0 after a failed
        one, and nothing when the dialog is cancelled. */
    AskUserAboutPresetName (PluginPresetManager& manager, const juce::String& suggestedName,
                            juce::ModalComponentManager::Callback* afterSaveCallback);
    ~AskUserAboutPresetName() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** What the dialog says below the name field: empty, or that a name typed or pasted was cut. */
    juce::String getNotice() const { return noticeLabel.getText(); }

private:
    /** The name field, which tells when text put into it was cut at the longest name. */
    struct NameEditor : juce::TextEditor
    {
        void insertTextAtCaret (const juce::String& text) override;
        std::function<void()> onCut;
    };

    void save();

    std::unique_ptr<juce::ModalComponentManager::Callback> afterSaveCallback;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String presetName;
    juce::Label promptLabel, noticeLabel;
    NameEditor nameEditor;
    juce::TextButton okButton { "Ok" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutPresetName)
};

/** Asks whether to save the current preset's changes before another preset is loaded. */
class PluginPresetManager::AskUserAboutSaveChanges : public juce::Component
{
public:
    /** The target is the item the user wanted to go to (0 or less for none); saveAsNew when the
        current preset is not a user preset and can only be saved under a new name. */
    AskUserAboutSaveChanges (PluginPresetManager& manager, int targetItemId, bool saveAsNew);
    ~AskUserAboutSaveChanges() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::WeakReference<PluginPresetManager> manager;
    int targetItemId;
    bool saveAsNew;
    juce::TextButton yesButton { "Yes" }, noButton { "No" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutSaveChanges)
};

/** Asks whether to delete a preset. */
class PluginPresetManager::AskUserAboutDelete : public juce::Component
{
public:
    AskUserAboutDelete (PluginPresetManager& manager, const juce::String& presetUid);
    ~AskUserAboutDelete() override;

    /** The question as painted: on one line, the preset's name shortened in the middle to fit. */
    juce::String getQuestion() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::WeakReference<PluginPresetManager> manager;
    juce::String presetUid;
    juce::String presetName;
    juce::TextButton okButton { "Ok" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutDelete)
};

/** After a preset was saved as new, goes on to the preset the user wanted, found by its uid
    because saving renumbers the items. */
class PluginPresetManager::AfterSaveCallback : public juce::ModalComponentManager::Callback
{
public:
    AfterSaveCallback (PluginPresetManager& manager, const juce::String& targetUid);
    void modalStateFinished (int result) override;

private:
    juce::WeakReference<PluginPresetManager> manager;
    juce::String targetUid;
};

} // namespace cmn
