/*
 * Builds the preset manager's three question dialogs and the callback that follows a save as new.
 * Each question is a component shown inside the editor. Its buttons capture by value what their
 * action needs, close the dialog through closeAndPost, and let the action run later on the message
 * thread, reaching the manager only through a WeakReference. Layout is shared: innerArea keeps a
 * 10-pixel margin, layoutButtonRow places a bottom row of buttons in width units, and
 * QuestionLayout splits the space above into icon and text. A save-as-new started from the changes
 * question carries an AfterSaveCallback through the name dialog, so the wanted preset is chosen by
 * uid afterwards.
 */
#include "PluginPresetDialogs.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
PluginLookAndFeel& theme()
{
    return *PluginLookAndFeel::getInstance();
}

/** The area inside the 10-pixel margin. */
juce::Rectangle<int> innerArea (const juce::Component& c)
{
    return { 10, 10, juce::jmax (c.getWidth() - 20, 0), juce::jmax (c.getHeight() - 20, 0) };
}

/** The buttons in a row at the bottom of the area: the width split into units, two units of
    margin, three units per button and one between buttons. Returns the row's height. */
int layoutButtonRow (juce::Rectangle<int> area, int units, std::initializer_list<juce::Component*> buttons)
{
    // The row is at most 24 pixels tall, and shorter when the area is shorter.
    const auto rowHeight = juce::jmin (24, area.getHeight());
    const auto y = area.getBottom() - rowHeight;
    // Example: a 400-wide dialog gives an area 380 wide; with 10 units u is 38, so Ok spans x 86
    // to 200 and Cancel spans 238 to 352.
    const auto u = area.getWidth() / units;
    auto x = area.getX() + juce::jmin (2 * u, area.getWidth());
    auto left = area.getRight() - x;
    bool first = true;
    for (auto* button : buttons)
    {
        if (! first)
        {
            // left bounds every gap and width, so with too little room the buttons shrink, down to
            // zero, instead of running past the right edge.
            const auto gap = juce::jmin (u, left);
            x += gap;
            left -= gap;
        }
        const auto width = juce::jmin (3 * u, left);
        button->setBounds (x, y, width, rowHeight);
        x += width;
        left -= width;
        first = false;
    }
    return rowHeight;
}

/** A question's layout at a size: the icon on the left, the text beside it, the buttons below. */
struct QuestionLayout
{
    QuestionLayout (int w, int h)
    {
        const auto W = juce::jmax (w - 20, 0);
        // 40 pixels (less on a tiny dialog) are kept for the button row and the gap above it, and
        // 20 for the margins.
        const auto H = juce::jmax (h - juce::jmin (h, 40) - 20, 0);
        const auto s = juce::jmin (W, H);
        const auto k = H / 6;
        // Example at 600x180: W is 580, H is 120, s is 120 and k is 20, so the icon is {30, 30,
        // 80, 80} and the text is {130, 30, 460, 80}.
        icon = { 10 + k, 10 + k, juce::jmax (s - 2 * k, 0), juce::jmax (H - 2 * k, 0) };
        text = { 10 + s, 30, juce::jmax (W - s, 0), juce::jmax (H - 40, 0) };
    }

    juce::Rectangle<int> icon, text;
};

/** The question's frame: background, the question icon on the left; returns where the text goes. */
juce::Rectangle<int> paintQuestionFrame (juce::Graphics& g, const juce::Component& c)
{
    auto& lf = theme();
    g.fillAll (lf.windowColour);

    const QuestionLayout layout (c.getWidth(), c.getHeight());
    juce::Path icon;
    icon.addEllipse (layout.icon.toFloat());
    PluginLookAndFeel::drawAlertIcon (g, icon, "?", juce::Colour (0x6600b0b9), layout.icon);

    g.setColour (lf.textColour);
    g.setFont (lf.font);
    return layout.text;
}

/** The question on one line of at most the width, the name shortened in the middle to fit. */
juce::String deleteQuestion (const juce::String& name, float width)
{
    const auto& font = theme().font;
    const juce::String before ("Do you want to delete preset '"), after ("'?");
    return before + shortenInTheMiddle (name, font, width - font.getStringWidthFloat (before + after)) + after;
}

/** Closes the dialog around the content, then runs the action once the dialog is gone. */
void closeAndPost (juce::Component* content, std::function<void()> action)
{
    // The action runs after the current button callback has returned. That is why the actions here
    // capture copies of what they need, never the dialog.
    closeParentFullClientDialog (content);
    juce::MessageManager::callAsync (std::move (action));
}
} // namespace

//==============================================================================
PluginPresetManager::AskUserAboutPresetName::AskUserAboutPresetName (PluginPresetManager& presetManager,
                                                                     const juce::String& suggestedName,
                                                                     juce::ModalComponentManager::Callback* callback)
    : afterSaveCallback (callback), manager (&presetManager), presetName (suggestedName)
{
    auto& lf = theme();

    promptLabel.setText ("Enter name of the preset:", juce::dontSendNotification);
    promptLabel.setFont (lf.font);
    promptLabel.setColour (juce::Label::textColourId, lf.textColour);
    promptLabel.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (promptLabel);

    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setFont (lf.font);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, lf.panelColour);
    nameEditor.setColour (juce::TextEditor::textColourId, lf.textColour);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setJustification (juce::Justification::centredLeft);
    // The field refuses anything past maxPresetNameLength; NameEditor reports when an insert is
    // cut at that limit.
    nameEditor.setInputRestrictions (maxPresetNameLength);
    nameEditor.setText (presetName, juce::dontSendNotification);
    // Typing replaces the suggestion; Return saves and Escape cancels, as in any name prompt.
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.onReturnKey = [this] { save(); };
    nameEditor.onEscapeKey = [this] { closeParentFullClientDialog (this); };
    nameEditor.onCut = [this]
    {
        noticeLabel.setText ("Cut to " + juce::String (maxPresetNameLength) + " characters, the longest a name can be.",
                             juce::dontSendNotification);
    };
    addAndMakeVisible (nameEditor);

    // 85% of the theme font's height in the secondary colour, so the notice reads as a hint below
    // the field.
    noticeLabel.setFont (lf.font.withHeight (lf.font.getHeight() * 0.85f));
    noticeLabel.setColour (juce::Label::textColourId, lf.secondaryTextColour);
    noticeLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (noticeLabel);

    okButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { closeParentFullClientDialog (this); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (400, 180);
}

PluginPresetManager::AskUserAboutPresetName::~AskUserAboutPresetName() = default;

void PluginPresetManager::AskUserAboutPresetName::NameEditor::insertTextAtCaret (const juce::String& text)
{
    // Worked out before inserting, as what the limit leaves once the selection is replaced.
    // Example: with a limit of 10, 8 characters and 3 selected, room is 5, so pasting 7 characters
    // reports a cut.
    const auto room = maxPresetNameLength - (getTotalNumChars() - getHighlightedRegion().getLength());
    juce::TextEditor::insertTextAtCaret (text);
    if (text.length() > room && onCut != nullptr)
        onCut();
}

void PluginPresetManager::AskUserAboutPresetName::save()
{
    // The callback travels with the action; it is deleted with it, told or not.
    std::shared_ptr<juce::ModalComponentManager::Callback> callback (afterSaveCallback.release());
    // The lambda holds a shared_ptr because the posted std::function must be copyable, which a
    // captured unique_ptr would prevent. The name is read now, while the field still exists.
    closeAndPost (this, [target = manager, name = nameEditor.getText(), callback]
    {
        // If the manager is gone, nothing is saved and the callback is not told.
        if (auto* live = target.get())
        {
            const auto saved = live->saveAsNewPreset (name);
            if (callback != nullptr)
                callback->modalStateFinished (saved ? 1 : 0);
        }
    });
}

void PluginPresetManager::AskUserAboutPresetName::paint (juce::Graphics& g)
{
    g.fillAll (theme().windowColour);
}

void PluginPresetManager::AskUserAboutPresetName::resized()
{
    // Example with a 15-pixel font: f is 26, the area is 380x160 and the row is 24. That leaves
    // above at 136 and margin at 21, putting the label at y 31, the field at y 70 and the notice
    // at y 96, each 26 tall.
    const auto area = innerArea (*this);
    const auto rowHeight = layoutButtonRow (area, 10, { &okButton, &cancelButton });

    const auto f = juce::roundToInt (1.7f * theme().font.getHeight());
    const auto above = area.getHeight() - rowHeight;
    const auto margin = juce::jmax (0, (above - 2 * f) / 4);
    auto left = juce::jmax (above - 2 * margin, 0);
    auto y = area.getY() + margin;

    // Each piece takes only what is left, so on a short dialog the lower ones shrink to zero
    // first.
    const auto labelHeight = juce::jmin (f, left);
    promptLabel.setBounds (area.getX(), y, area.getWidth(), labelHeight);
    left -= labelHeight;
    const auto gap = juce::jmin (f / 2, left);
    left -= gap;
    y += labelHeight + gap;
    const auto editorHeight = juce::jmin (f, left);
    nameEditor.setBounds (area.getX(), y, area.getWidth(), editorHeight);
    left -= editorHeight;
    noticeLabel.setBounds (area.getX(), y + editorHeight, area.getWidth(), juce::jmin (f, juce::jmax (left, 0)));
}

//==============================================================================
PluginPresetManager::AskUserAboutSaveChanges::AskUserAboutSaveChanges (PluginPresetManager& presetManager,
                                                                       int targetId, bool asNew)
    : manager (&presetManager), targetItemId (targetId), saveAsNew (asNew)
{
    yesButton.onClick = [this]
    {
        closeAndPost (this, [target = manager, id = targetItemId, asNew = saveAsNew]
        {
            auto* live = target.get();
            // Without a combo there is nothing to choose afterwards, so no save is started either.
            if (live == nullptr || live->getCombo() == nullptr)
                return;
            // When the current preset can only be saved under a new name, the name dialog opens.
            // If there is a target, it carries the target's uid, because the save renumbers the
            // items.
            if (asNew)
            {
                PresetInfo wanted;
                // If the id is no longer an item, wanted.uid stays empty, and the callback later
                // finds nothing to choose.
                live->findPresetById (id, wanted);
                live->showSavePresetAsDialog (id > 0 ? new AfterSaveCallback (*live, wanted.uid) : nullptr);
            }
            // A failed save has told the user; staying keeps the changes.
            else if (live->saveCurrentPreset() && id > 0)
            {
                // chooseInCombo reloads the target even when it is the item already selected.
                live->chooseInCombo (id);
            }
        });
    };
    // No drops the changes by loading the target; with no target, the current state stays as it
    // is.
    noButton.onClick = [this]
    {
        closeAndPost (this, [target = manager, id = targetItemId]
        {
            if (auto* live = target.get(); live != nullptr && id > 0)
                live->chooseInCombo (id);
        });
    };
    // Cancel only closes, keeping the current preset and its changes.
    cancelButton.onClick = [this] { closeParentFullClientDialog (this); };

    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
    addAndMakeVisible (cancelButton);
    setSize (600, 180);
}

PluginPresetManager::AskUserAboutSaveChanges::~AskUserAboutSaveChanges() = default;

void PluginPresetManager::AskUserAboutSaveChanges::paint (juce::Graphics& g)
{
    const auto textArea = paintQuestionFrame (g, *this);
    // Held to one line; drawFittedText squeezes or truncates a longer text to fit the area.
    g.drawFittedText (saveAsNew ? "Do you want to save changes as a new preset?" : "Do you want to save changes?",
                      textArea, juce::Justification::centredLeft, 1);
}

void PluginPresetManager::AskUserAboutSaveChanges::resized()
{
    // Three buttons take 13 of 15 units. Example: at width 600, u is 38 and the buttons start at x
    // 86, 238 and 390.
    layoutButtonRow (innerArea (*this), 15, { &yesButton, &noButton, &cancelButton });
}

//==============================================================================
PluginPresetManager::AskUserAboutDelete::AskUserAboutDelete (PluginPresetManager& presetManager,
                                                             const juce::String& uid)
    : manager (&presetManager), presetUid (uid)
{
    PresetInfo preset;
    // An unknown uid leaves presetName empty; the delete action still goes ahead by uid.
    if (presetManager.findPresetByUid (uid, preset))
        presetName = preset.name;

    okButton.onClick = [this]
    {
        // Only the uid is captured, and deletePreset looks the preset up again when the action
        // runs.
        closeAndPost (this, [target = manager, uid = presetUid]
        {
            if (auto* live = target.get())
                live->deletePreset (uid);
        });
    };
    cancelButton.onClick = [this] { closeParentFullClientDialog (this); };

    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    // Wider for a longer name, up to a point; beyond it the name is shortened.
    const auto height = 180;
    // The width a 500-wide dialog spends outside its text area: 500 minus 360 is 140. Because s
    // stays 120 at this height, the same 140 holds for any width from 500 to 700.
    const auto besideText = 500 - QuestionLayout (500, height).text.getWidth();
    // Measured with an effectively unlimited width, so the name is not shortened and this is the
    // full question's width.
    const auto questionWidth = (int) std::ceil (theme().font.getStringWidthFloat (deleteQuestion (presetName, 1.0e6f)));
    // Example: a 400-pixel question asks for 541 pixels, leaving a 401-pixel text area, so the
    // name is shown whole. Questions beyond the 700 cap are shortened by getQuestion.
    setSize (juce::jlimit (500, 700, besideText + questionWidth + 1), height);
}

juce::String PluginPresetManager::AskUserAboutDelete::getQuestion() const
{
    // Worked out from the current size, so the painted question always fits the text area of this
    // exact layout.
    return deleteQuestion (presetName, (float) QuestionLayout (getWidth(), getHeight()).text.getWidth());
}

PluginPresetManager::AskUserAboutDelete::~AskUserAboutDelete() = default;

void PluginPresetManager::AskUserAboutDelete::paint (juce::Graphics& g)
{
    const auto textArea = paintQuestionFrame (g, *this);
    g.drawText (getQuestion(), textArea, juce::Justification::centredLeft, false);
}

void PluginPresetManager::AskUserAboutDelete::resized()
{
    // Two buttons take 9 of 11 units.
    layoutButtonRow (innerArea (*this), 11, { &okButton, &cancelButton });
}

//==============================================================================
PluginPresetManager::AfterSaveCallback::AfterSaveCallback (PluginPresetManager& presetManager, const juce::String& uid)
    : manager (&presetManager), targetUid (uid)
{
}

void PluginPresetManager::AfterSaveCallback::modalStateFinished (int result)
{
    auto* presetManager = manager.get();
    PresetInfo target;
    // result is 1 only after a successful save. The uid is looked up again because saving
    // renumbered the items, and an empty or vanished uid chooses nothing.
    if (result > 0 && presetManager != nullptr && presetManager->findPresetByUid (targetUid, target))
        presetManager->chooseInCombo (target.itemId);
}

} // namespace cmn
