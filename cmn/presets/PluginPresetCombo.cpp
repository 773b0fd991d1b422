/*
 * Paints and drives the preset drop-down. The manager fills the inherited ComboBox's root menu;
 * this class paints the box itself and builds the popup with the selected item ticked. Every
 * choice from the popup or the arrow keys goes to the owning editor's preset manager, found
 * through getPresetManager. Without a PluginEditor owner, a popup choice is set on the combo
 * directly and the keys keep ComboBox's own handling. The label that ComboBox keeps as a child is
 * shrunk to nothing, so the only name on screen is the one paint draws.
 */
#include "PluginPresetCombo.h"
#include "PluginPresetManager.h"
#include "PresetNames.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"

namespace cmn
{

PluginPresetCombo::PluginPresetCombo (juce::Component* ownerComponent)
    : juce::ComboBox (juce::String()), owner (ownerComponent)
{
    setOpaque (true);
}

PluginPresetCombo::~PluginPresetCombo() = default;

PluginPresetManager* PluginPresetCombo::getPresetManager() const
{
    // Null when there is no owner or the owner is not a PluginEditor; every caller then falls back
    // to plain combo behaviour.
    auto* editor = dynamic_cast<PluginEditor*> (owner);
    return editor != nullptr ? editor->getPresetManager() : nullptr;
}

void PluginPresetCombo::setChangeMark (bool hasChanges)
{
    // The manager calls this after each parameter change check, so a repaint happens only when the
    // mark really flips.
    if (changeMark == hasChanges)
        return;
    changeMark = hasChanges;
    repaint();
}

void PluginPresetCombo::showUnlistedName (const juce::String& name)
{
    // juce::ComboBox::setText would select an entry that happens to have the same name.
    setSelectedId (0, juce::dontSendNotification);
    // paint reads the name back through getText, which returns the label's text.
    if (auto* textLabel = getLabel())
        textLabel->setText (name, juce::dontSendNotification);
    repaint();
}

juce::PopupMenu PluginPresetCombo::createPopupMenu()
{
    // A copy, so the ticks set below never stay in the combo's own menu.
    auto menu = *getRootMenu();

    bool hasChoices = false;
    // Any item that is not a separator counts as a choice, including the disabled entries that
    // list left-out files.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        hasChoices = hasChoices || ! it.getItem().isSeparator;

    if (! hasChoices)
    {
        // Item id 1, disabled, so the placeholder can never be chosen.
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
        return menu;
    }

    const auto selectedId = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        // Only entries with a real id are touched, and only the one matching the selection is
        // ticked.
        if (item.itemID != 0)
            item.isTicked = item.itemID == selectedId;
    }
    return menu;
}

void PluginPresetCombo::showPopup()
{
    // Rescans first if the folder changed, so the menu built next shows files that other programs
    // added or removed.
    if (auto* manager = getPresetManager())
        manager->followPresetFolder();
    auto menu = createPopupMenu();
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    auto options = getLabel() != nullptr ? lf.getOptionsForComboBoxPopupMenu (*this, *getLabel())
                                         : juce::PopupMenu::Options().withTargetComponent (this);
    // Inside the editor: a plug-in's own window is the only place the menu may open.
    if (owner != nullptr)
        options = options.withParentComponent (owner);
    // forComponent hands the callback a null combo if the combo is deleted before the menu closes;
    // presetMenuItemChosen checks for that.
    menu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (presetMenuItemChosen, this));
}

void PluginPresetCombo::presetMenuItemChosen (int result, PluginPresetCombo* combo)
{
    if (combo == nullptr)
        return;
    combo->hidePopup();
    // 0 means the menu was dismissed without a choice.
    if (result == 0)
        return;
    // The manager may ask about unsaved changes before loading. Without a manager, the combo's own
    // selection change is announced asynchronously.
    if (auto* manager = combo->getPresetManager())
        manager->selectPreset (result);
    else
        combo->setSelectedId (result, juce::sendNotificationAsync);
}

bool PluginPresetCombo::keyPressed (const juce::KeyPress& key)
{
    // juce::ComboBox would change the selection itself and so load the preset without the
    // question about unsaved changes.
    auto* manager = getPresetManager();
    const auto code = key.getKeyCode();
    // Keys with modifiers, and combos without a manager, keep ComboBox's default handling.
    if (manager == nullptr || key.getModifiers().isAnyModifierKeyDown())
        return juce::ComboBox::keyPressed (key);
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        manager->selectPreviousPreset();
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        manager->selectNextPreset();
        return true;
    }
    return juce::ComboBox::keyPressed (key);
}

void PluginPresetCombo::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    // Square corners inside a property panel's choice row, rounded ones elsewhere.
    const auto corner = findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (lf.windowColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, corner);
    g.setColour (lf.outlineColour);
    // Offset by half a pixel so the 1-pixel outline falls on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), corner, 1.0f);

    if (changeMark)
    {
        g.setColour (lf.accentColour);
        g.setFont (lf.boldFont);
        // The mark takes the first 20 pixels, the strip that getTextArea leaves free.
        g.drawText ("*", 0, 0, 20, h, juce::Justification::centred, true);
    }

    auto* textLabel = getLabel();
    auto text = getText();
    if (text.isEmpty())
        text = getTextWhenNothingSelected();
    if (text.isNotEmpty() && ! (textLabel != nullptr && textLabel->isBeingEdited()))
    {
        g.setColour (lf.textColour);
        g.setFont (lf.font);
        const auto area = getTextArea (w, h);
        // Shortened in the middle: the end of a name, often a number, tells it from its neighbours.
        g.drawText (shortenInTheMiddle (singleLine (text), lf.font, (float) area.getWidth()), area,
                    juce::Justification::centredLeft, false);
    }

    juce::Path arrow;
    // A chevron from w-27 to w-13. Example: at h = 24 its points sit at y 10, 15 and 10.
    arrow.startNewSubPath ((float) (w - 27), (float) (h / 2 - 2));
    arrow.lineTo ((float) (w - 20), (float) (h / 2 + 3));
    arrow.lineTo ((float) (w - 13), (float) (h / 2 - 2));
    g.setColour (lf.textColour.withAlpha (isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::Rectangle<int> PluginPresetCombo::getTextArea (int width, int height)
{
    // Between the change mark and the arrow, which starts 27 pixels from the right.
    return { 20, 0, juce::jmax (0, width - 20 - 31), height };
}

void PluginPresetCombo::resized()
{
    // The text is painted by the combo itself.
    if (auto* textLabel = getLabel())
        textLabel->setBounds (0, 0, 0, 0);
}

juce::Label* PluginPresetCombo::getLabel() const
{
    // The first Label child, or null if ComboBox has none at the moment.
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            return textLabel;
    return nullptr;
}

} // namespace cmn
