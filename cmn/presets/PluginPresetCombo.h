#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginPresetManager;

/** The drop-down list of presets. The preset manager fills it, selects the current preset and
    sets the change mark; every choice, from the popup or by the arrow keys, goes to the manager
    of the editor that owns the combo, which asks before unsaved changes are left behind. */
class PluginPresetCombo : public juce::ComboBox,
                          public juce::ChangeBroadcaster
{
public:
    /** The owner is the editor (a PluginEditor): the popup opens inside it, and its preset
        manager takes the choices. */
    explicit PluginPresetCombo (juce::Component* owner);
    ~PluginPresetCombo() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Opens the list as the folder holds it now. */
    void showPopup() override;
    /** The arrow keys step to the previous or next preset as the toolbar's buttons do. */
    bool keyPressed (const juce::KeyPress&) override;
    /** What the popup shows: the item menu with the selected preset ticked, or one disabled
        entry when there is nothing to choose. */
    juce::PopupMenu createPopupMenu();

    /** The popup's result: a chosen item goes to the preset manager. */
    static void presetMenuItemChosen (int result, PluginPresetCombo* combo);

    /** Shows a name that no entry of the list has (the current preset, whose file went away),
        with nothing selected. */
    void showUnlistedName (const juce::String& name);

    /** While set, "*" before the name says that the current preset has unsaved changes. */
    void setChangeMark (bool hasChanges);
    bool getChangeMark() const noexcept { return changeMark; }

    /** Where the name goes on a combo of this size: on one line, shortened in the middle, before the arrow. */
    static juce::Rectangle<int> getTextArea (int width, int height);

private:
    /** The text label that juce::ComboBox keeps as its child. */
    juce::Label* getLabel() const;
    /** The owning editor's preset manager, or null. */
    PluginPresetManager* getPresetManager() const;

    juce::Component* owner;
    bool changeMark = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetCombo)
};

} // namespace cmn
