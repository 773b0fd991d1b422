/*
 * Builds the editor's top strip of drawable buttons around the preset combo and wires each to the
 * editor, its preset manager or the processor's undo manager. Actions that go through the preset
 * manager, the delete dialog or the standalone host run later via post, guarded against the
 * toolbar's deletion. The static layoutFor computes every rectangle from width and height alone.
 * buttonStatesFor derives enabled flags, which changeListenerCallback applies whenever the undo
 * history or the combo broadcasts a change.
 */
#include "PluginToolbar.h"
#include "BinResManager.h"
#include "PluginEditor.h"
#include "PluginSidePanel.h"
#include "StandaloneHost.h"
#include "cmn/presets/PluginPresetCombo.h"
#include "cmn/presets/PluginPresetManager.h"

namespace cmn
{

// Only fills the button's background, a rounded rectangle with corners an eighth of each side,
// darker while pressed and lighter while hovered.
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                                            bool highlighted, bool down)
{
    const auto colour = down ? juce::Colour (0xffb60000) : highlighted ? juce::Colour (0xffff4848) : juce::Colour (0xffff0000);
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path background;
    background.addRoundedRectangle (0.0f, 0.0f, w, h, w / 8.0f, h / 8.0f, true, true, true, true);
    g.setColour (colour);
    g.fillPath (background);
}

//==============================================================================
PluginToolbar::Layout PluginToolbar::layoutFor (int width, int height)
{
    Layout layout;
    // Inset 6 pixels left and right and 2 top and bottom, clamped at zero size.
    juce::Rectangle<int> area (6, 2, juce::jmax (0, width - 12), juce::jmax (0, height - 4));
    const auto h = area.getHeight();
    auto square = [h] (juce::Rectangle<int>& part) { return part.removeFromLeft (juce::jmin (part.getWidth(), h)); };

    // The combo is 260 wide, centred in the inset area regardless of the other parts; at width 800
    // and height 34, h is 30 and the combo spans x 270 to 530.
    layout.combo = { 6 + (area.getWidth() - 260) / 2, 2, 260, h };
    layout.menu = area.removeFromLeft (juce::jmin (30, area.getWidth()));

    // This is the part left of the combo, x 36 to 270 at width 800; previous takes its last 30
    // pixels after a 4-pixel gap, 236 to 266.
    auto left = area.withRight (juce::jmax (area.getX(), layout.combo.getX()));
    left.removeFromRight (juce::jmin (4, left.getWidth()));
    layout.previous = left.removeFromRight (juce::jmin (30, left.getWidth()));

    // The group is centred in what is left, even where it is wider than that.
    const auto groupWidth = juce::roundToInt ((float) h * 6.5f);
    // Continuing at width 800, groupWidth is 195, centred in x 36 to 236 at 38. That puts save at
    // 38 to 68, saveAs at 98 to 128 and undo at 158 to 188, with square gaps between them.
    auto group = juce::Rectangle<int> (left.getX() + (left.getWidth() - groupWidth) / 2, 2, groupWidth, h);
    layout.save = square (group);
    square (group);
    layout.saveAs = square (group);
    square (group);
    layout.undo = square (group);
    // Redo sits at the group's right end, 203 to 233 in the example, leaving a half-square gap
    // after undo.
    layout.redo = group.removeFromRight (juce::jmin (group.getWidth(), h));

    // This is the part right of the combo, after a 4-pixel gap. Next sits at 534, then a gap,
    // remove at 594 and another gap, then the input-muted square centred in the rest, at 709 in
    // the example.
    auto right = area.withLeft (juce::jmin (area.getRight(), layout.combo.getRight() + 4));
    layout.next = right.removeFromLeft (juce::jmin (30, right.getWidth()));
    square (right);
    layout.remove = square (right);
    square (right);
    layout.inputMuted = { right.getX() + (right.getWidth() - h) / 2, 2, h, h };
    return layout;
}

PluginToolbar::ButtonStates PluginToolbar::buttonStatesFor (bool userPreset, bool canUndo, bool canRedo,
                                                            bool hasPrevious, bool hasNext)
{
    // Positional order follows ButtonStates: undo, redo, save, remove, previous, next. Save-as has
    // no flag and is never disabled here.
    return { canUndo, canRedo, userPreset && (canUndo || canRedo), userPreset, hasPrevious, hasNext };
}

//==============================================================================
PluginToolbar::PluginToolbar (PluginEditor& owner) : editor (owner)
{
    setOpaque (true);

    // Each button is created by addButton, added as a child and owned by its unique_ptr.
    menuButton.reset (addButton (64020, {}));
    menuButton->onClick = [this]
    {
        if (auto* panel = editor.getSidePanel())
            panel->showPanel (true);
    };

    auto& undoManager = editor.getProcessor().undoManager;
    undoButton.reset (addButton (64030, "Undo"));
    // Undo and redo act at once on the processor's undo manager, captured by reference.
    undoButton->onClick = [&undoManager] { undoManager.undo(); };
    redoButton.reset (addButton (64027, "Redo"));
    redoButton->onClick = [&undoManager] { undoManager.redo(); };

    saveButton.reset (addButton (64028, "Save preset"));
    saveButton->onClick = [this]
    {
        // Deferred, so the click handler returns before the preset manager saves; if the toolbar
        // is deleted in the meantime, the command is dropped.
        post ([] (PluginToolbar& toolbar)
        {
            if (auto* manager = toolbar.editor.getPresetManager())
                manager->saveCurrentPreset();
        });
    };
    saveAsButton.reset (addButton (64029, "Save preset as"));
    saveAsButton->onClick = [this]
    {
        post ([] (PluginToolbar& toolbar)
        {
            if (auto* manager = toolbar.editor.getPresetManager())
                manager->showSavePresetAsDialog (nullptr);
        });
    };

    previousButton.reset (addButton (64022, "Previous preset"));
    previousButton->onClick = [this] { editor.selectPreviousPreset(); };
    nextButton.reset (addButton (64023, "Next preset"));
    nextButton->onClick = [this] { editor.selectNextPreset(); };
    deleteButton.reset (addButton (64017, "Delete preset"));
    deleteButton->onClick = [this]
    {
        post ([] (PluginToolbar& toolbar) { toolbar.editor.showDeletePresetDialog(); });
    };

    const juce::Colour white (0xffffffff);
    // All five state colours are white.
    inputMutedButton.reset (BinResManager::makeDrawableButton (64019, white, white, white, white, white));
    inputMutedButton->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedButton->onClick = [this]
    {
        post ([] (PluginToolbar& toolbar)
        {
            // Only the standalone program mutes its input; inside a plug-in host there is no such window.
            if (auto* host = StandaloneHost::find (toolbar))
                host->showAudioSettings (toolbar.editor);
        });
    };
    // Added hidden; setInputMutedButtonVisible shows it.
    addChildComponent (*inputMutedButton);
    inputMutedLookAndFeel = std::make_unique<InputMutedButtonLF>();
    // The custom look and feel is a member owned here, and the destructor detaches it from the
    // button.
    inputMutedButton->setLookAndFeel (inputMutedLookAndFeel.get());

    presetCombo = std::make_unique<PluginPresetCombo> (&editor);
    presetCombo->setOpaque (true);
    presetCombo->addChangeListener (this);
    addAndMakeVisible (*presetCombo);

    undoManager.addChangeListener (this);
    // ChangeBroadcaster delivers asynchronously, so the initial enabled states are set by a later
    // changeListenerCallback, after construction has finished.
    presetCombo->sendChangeMessage();
}

PluginToolbar::~PluginToolbar()
{
    // Both broadcasters must stop calling back into a toolbar that is going away.
    editor.getProcessor().undoManager.removeChangeListener (this);
    inputMutedButton->setLookAndFeel (nullptr);
    presetCombo->removeChangeListener (this);
}

juce::DrawableButton* PluginToolbar::addButton (int imageId, const juce::String& tooltip)
{
    auto* button = BinResManager::createDrawableButton (imageId, 1.0f);
    button->setTooltip (tooltip);
    addAndMakeVisible (button);
    return button;
}

void PluginToolbar::post (std::function<void (PluginToolbar&)> command)
{
    // The SafePointer becomes null once the toolbar is deleted, so the copied command then never
    // runs.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginToolbar> (this), command]
    {
        if (safe != nullptr)
            command (*safe);
    });
}

void PluginToolbar::setInputMutedButtonVisible (bool visible)
{
    if (inputMutedButton == nullptr)
        return;
    inputMutedButton->setVisible (visible);
    // resized only places this button while it is visible, so the layout is redone after showing
    // it.
    resized();
}

//==============================================================================
void PluginToolbar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->itemColours[3]);
}

void PluginToolbar::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    presetCombo->setBounds (layout.combo);
    // Set on every resize, before the bounds, giving the menu drawable a 7-pixel indent.
    menuButton->setEdgeIndent (7);
    menuButton->setBounds (layout.menu);
    previousButton->setBounds (layout.previous);
    saveButton->setBounds (layout.save);
    saveAsButton->setBounds (layout.saveAs);
    undoButton->setBounds (layout.undo);
    redoButton->setBounds (layout.redo);
    nextButton->setBounds (layout.next);
    deleteButton->setBounds (layout.remove);
    if (inputMutedButton->isVisible())
        inputMutedButton->setBounds (layout.inputMuted);
}

void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& undoManager = editor.getProcessor().undoManager;
    // Broadcasts from any other source are ignored.
    if (source != &undoManager && source != presetCombo.get())
        return;

    // Asks the editor and the undo manager afresh each time instead of keeping flags.
    const auto states = buttonStatesFor (editor.isCurrentPresetUser(), undoManager.canUndo(), undoManager.canRedo(),
                                         editor.hasPreviousPreset(), editor.hasNextPreset());
    undoButton->setEnabled (states.undo);
    redoButton->setEnabled (states.redo);
    deleteButton->setEnabled (states.remove);
    saveButton->setEnabled (states.save);
    previousButton->setEnabled (states.previous);
    nextButton->setEnabled (states.next);
}

} // namespace cmn
