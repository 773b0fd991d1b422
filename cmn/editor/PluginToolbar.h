#pragma once

#include "PluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{

class PluginEditor;
class PluginPresetCombo;

/** The strip along the top of the editor: the menu button, the preset buttons around the preset
    combo, and in the standalone program, while the audio input is muted, a red button that says
    so. The buttons are enabled as the current preset and the parameters' undo history allow. */
class PluginToolbar : public juce::Component,
                      public juce::ChangeListener,
                      public juce::ActionListener
{
public:
    /** Draws the input-muted button on red. */
    class InputMutedButtonLF : public PluginLookAndFeel
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
    };

    /** Where everything goes in a toolbar of the given size. */
    struct Layout
    {
        juce::Rectangle<int> combo, menu, previous, save, saveAs, undo, redo, next, remove, inputMuted;
    };
    static Layout layoutFor (int width, int height);

    /** Which buttons may be used. */
    struct ButtonStates
    {
        bool undo, redo, save, remove, previous, next;
    };
    /** A factory preset can only be saved under a new name; a user preset once the parameters have
        any history. */
    static ButtonStates buttonStatesFor (bool userPreset, bool canUndo, bool canRedo, bool hasPrevious, bool hasNext);

    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    /** Shows or hides the input-muted button. */
    void setInputMutedButtonVisible (bool visible);

    PluginPresetCombo& getPresetCombo() const noexcept { return *presetCombo; }
    juce::DrawableButton& getMenuButton() const noexcept { return *menuButton; }
    juce::DrawableButton& getUndoButton() const noexcept { return *undoButton; }
    juce::DrawableButton& getRedoButton() const noexcept { return *redoButton; }
    juce::DrawableButton& getPreviousButton() const noexcept { return *previousButton; }
    juce::DrawableButton& getNextButton() const noexcept { return *nextButton; }
    juce::DrawableButton& getDeleteButton() const noexcept { return *deleteButton; }
    juce::DrawableButton& getSaveButton() const noexcept { return *saveButton; }
    juce::DrawableButton& getSaveAsButton() const noexcept { return *saveAsButton; }
    juce::DrawableButton& getInputMutedButton() const noexcept { return *inputMutedButton; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    /** Recomputes which buttons may be used; only the undo history and the combo are heard. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String&) override {}

private:
    juce::DrawableButton* addButton (int imageId, const juce::String& tooltip);
    /** Runs the command on a later turn of the message loop, unless the toolbar is gone by then. */
    void post (std::function<void (PluginToolbar&)> command);

    std::unique_ptr<PluginPresetCombo> presetCombo;
    PluginEditor& editor;
    std::unique_ptr<juce::DrawableButton> menuButton, undoButton, redoButton, previousButton, nextButton,
        deleteButton, saveButton, saveAsButton;
    std::unique_ptr<InputMutedButtonLF> inputMutedLookAndFeel;
    std::unique_ptr<juce::DrawableButton> inputMutedButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};

} // namespace cmn
