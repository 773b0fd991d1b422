#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginPresetManager;

/** The drop-down list of presets. The preset manager fills it, selects the current preset and
    sets the change mark; every choice from the popup goes to the manager, which asks before
    unsaved changes are left behind. */
class PluginPresetCombo : public juce::ComboBox,
                          public juce::ChangeBroadcaster
{
public:
    /** The owner is the editor: the popup opens inside it. */
    explicit PluginPresetCombo (juce::Component* owner);
    ~PluginPresetCombo() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void showPopup() override;
    /** What the popup shows: the item menu with the selected preset ticked, or one disabled
        entry when there is nothing to choose. */
    juce::PopupMenu createPopupMenu();

    /** The popup's result: a chosen item goes to the preset manager. */
    static void presetMenuItemChosen (int result, PluginPresetCombo* combo);

    /** While set, "*" before the name says that the current preset has unsaved changes. */
    void setChangeMark (bool hasChanges);
    bool getChangeMark() const noexcept { return changeMark; }

    /** The manager that this combo's choices go to; set by the manager itself. */
    void setPresetManager (PluginPresetManager* manager);

private:
    /** The text label that juce::ComboBox keeps as its child. */
    juce::Label* getLabel() const;

    juce::Component* owner;
    bool changeMark = false;
    juce::WeakReference<PluginPresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetCombo)
};

} // namespace cmn
