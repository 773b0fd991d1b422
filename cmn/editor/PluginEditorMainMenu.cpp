/*
 * Builds the editor's main menu and the pieces of its side panel. addMainMenuItems fills the rows
 * with their actions. createSidePanel puts a header with the product logo into the side panel,
 * over a content area in which the list, with the editor as its model, sits above a footer with
 * the product's name and version. The editor's list-model methods paint the rows. When a row is
 * chosen they hide the panel and run its action on a later turn of the message loop, guarded by a
 * SafePointer in case the editor is gone.
 */
#include "PluginEditorMainMenu.h"
#include "BinResManager.h"
#include "PluginLookAndFeel.h"
#include "cmn/processor/PluginSettings.h"

namespace cmn
{

namespace
{
/** The image at a size many times smaller, by halving steps: one resampling from the full size
    would skip most of its pixels and leave the small picture jagged. */
juce::Image downscaled (juce::Image image, int width, int height)
{
    // An invalid image, or a size of zero or less, gives an invalid image, which paint then does
    // not draw.
    if (! image.isValid() || width <= 0 || height <= 0)
        return {};
    // Example: a 512 x 512 logo wanted at 30 x 30 halves to 256, 128, 64 and 32, then one last
    // resampling gives 30.
    while (image.getWidth() >= 2 * width && image.getHeight() >= 2 * height)
        image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);
    return image.rescaled (width, height, juce::Graphics::highResamplingQuality);
}
} // namespace

void PluginEditor::addMainMenuItems()
{
    const auto standalone = isStandalone();
    // Commands that may outlive the editor run on a later turn of the message loop, and only
    // while the editor is still there.
    auto posted = [this] (std::function<void (PluginEditor&)> command)
    {
        // The SafePointer is taken when the menu is built; the editor is checked only when the
        // posted call runs.
        return [safe = juce::Component::SafePointer<PluginEditor> (this), command]
        {
            // selectedRowsChanged already runs each action from its own posted call, so these
            // commands run one turn later still.
            juce::MessageManager::callAsync ([safe, command]
            {
                if (auto* editor = safe.getComponent())
                    command (*editor);
            });
        };
    };

    // Standalone adds two rows, audio settings first and Quit last; in a host the menu has four
    // rows.
    if (standalone)
        mainMenuItems.push_back ({ "Audio/MIDI Settings...", posted ([] (PluginEditor& editor)
        {
            if (auto* host = StandaloneHost::find (editor))
                host->showAudioSettings (editor);
        }) });
    // These run directly inside the posted call of selectedRowsChanged, which has already checked
    // that the editor exists.
    mainMenuItems.push_back ({ "Reset to defaults", [this] { resetToDefaults(); } });
    mainMenuItems.push_back ({ "Open preset folder...", [this] { openPresetFolder(); } });
    mainMenuItems.push_back ({ "Check for latest update...", posted ([] (PluginEditor& editor) { editor.checkForLatestUpdate(); }) });
    mainMenuItems.push_back ({ "About...", [this] { showAboutBox(); } });
    if (standalone)
        mainMenuItems.push_back ({ "Quit", [this]
        {
            if (auto* host = StandaloneHost::find (*this))
                host->requestQuit();
        } });
}

void PluginEditor::createSidePanel()
{
    sidePanel = std::make_unique<PluginSidePanel> ("Panel");
    sidePanel->setShadowWidth (0);
    sidePanel->setShowDismissComponent (true);
    sidePanel->setAnimate (true);
    auto* header = new MainMenuHeader (*this);
    // The title bar takes the header's own height of 60.
    sidePanel->setTitleBarHeight (header->getHeight());
    sidePanel->setTitleBarComponent (header);
    // Row height is 2.5 times the menu font: 16 px gives 40.
    sidePanel->setContent (new MainMenuContent (*this, juce::roundToInt (menuFont.getHeight() * 2.5f)));
    // Visible, but outside the left edge until it is shown.
    addAndMakeVisible (*sidePanel);

    // Every move of the panel lays the editor out again.
    sidePanel->onPanelMove = [this] { resized(); };
    sidePanel->onPanelShowHide = [this] (bool shown)
    {
        if (shown)
        {
            resized();
            // Focus is grabbed only when the panel's handler does not already hold it.
            if (auto* handler = sidePanel->getAccessibilityHandler(); handler != nullptr && ! handler->hasFocus (false))
                handler->grabFocus();
            return;
        }
        // Hiding lays the editor out a quarter of a second later, and only if the editor still
        // exists then.
        juce::Timer::callAfterDelay (250, [safe = juce::Component::SafePointer<PluginEditor> (this)]
        {
            if (safe != nullptr)
                safe->resized();
        });
    };
}

juce::ListBox* PluginEditor::getMainMenuList() const
{
    // Null when there is no side panel or its content is not a MainMenuContent.
    auto* content = sidePanel != nullptr ? dynamic_cast<MainMenuContent*> (sidePanel->getContent()) : nullptr;
    return content != nullptr ? &content->getList() : nullptr;
}

//==============================================================================
int PluginEditor::getNumRows()
{
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* theme = PluginLookAndFeel::getInstance();
    // The selection fill comes before the range check, so an out-of-range row still shows it.
    if (selected)
        g.fillAll (theme->itemColours[1]);

    auto& items = getMainMenuItems();
    if (row < 0 || row >= (int) items.size())
        return;
    g.setFont (menuFont);
    g.setColour (theme->textColour);
    // A 12 px margin on each side; widths and heights below zero become zero.
    g.drawText (items[(size_t) row].text, 12, 0, juce::jmax (0, width - 24), juce::jmax (0, height),
                juce::Justification::centredLeft, true);
}

void PluginEditor::selectedRowsChanged (int lastRowSelected)
{
    if (sidePanel == nullptr)
        return;
    // The panel hides and the row is deselected at once, so choosing the same row again is a new
    // selection change.
    sidePanel->showPanel (false);
    if (auto* list = getMainMenuList())
        list->deselectAllRows();

    if (lastRowSelected < 0 || lastRowSelected >= getNumRows())
        return;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this), lastRowSelected]
    {
        if (auto* editor = safe.getComponent())
        {
            auto& items = editor->getMainMenuItems();
            // Checked again on the later turn, since the item list may have changed in between.
            if (lastRowSelected < (int) items.size())
                items[(size_t) lastRowSelected].action();
        }
    });
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& owner)
    : logo (BinResManager::loadImage (owner.getLogoResourceId()))
{
    setSize (250, 60);
}

juce::Rectangle<float> PluginEditor::MainMenuHeader::logoArea (int width, int height)
{
    // Example: a 250 x 60 header gives a 30 x 30 logo at (15, 15); a 20-high one gives a logo 5
    // high at (2, 15). The width is always 30.
    const auto top = juce::jmin (height, 15);
    const auto logoHeight = juce::jmin (height - top, 30);
    const auto x = juce::jmin (width, logoHeight / 2);
    return { (float) x, (float) top, 30.0f, (float) logoHeight };
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->headerColour);
    if (! logo.isValid())
        return;

    // The logo is drawn from a copy made for the pixels it covers on the screen.
    const auto area = logoArea (getWidth(), getHeight());
    // On a display with scale 2 the copy is 60 x 60; it is remade only when that pixel size
    // changes.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (area.getWidth() * scale), height = juce::roundToInt (area.getHeight() * scale);
    if (scaledLogo.getWidth() != width || scaledLogo.getHeight() != height)
        scaledLogo = downscaled (logo, width, height);
    if (scaledLogo.isValid())
        g.drawImage (scaledLogo, area, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuList::MainMenuList() : juce::ListBox (juce::String(), nullptr)
{
    setMenuColours();
    setWantsKeyboardFocus (false);
}

void PluginEditor::MainMenuContent::MainMenuList::setMenuColours()
{
    const auto* theme = PluginLookAndFeel::getInstance();
    setColour (juce::ListBox::backgroundColourId, theme->itemColours[0]);
    setColour (juce::ListBox::outlineColourId, theme->itemColours[0]);
    setColour (juce::ListBox::textColourId, theme->textColour);
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    // The theme's colours are set again after the base class has handled a look-and-feel change.
    juce::ListBox::lookAndFeelChanged();
    setMenuColours();
}

void PluginEditor::MainMenuContent::MainMenuList::paint (juce::Graphics& g)
{
    // The rows are refreshed once more, on the first paint.
    if (! contentUpdated)
    {
        updateContent();
        contentUpdated = true;
    }
    // Never seen: the opaque rows' viewport covers the whole list.
    g.fillAll (juce::Colour (0xfff0e68c));
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuFooter::MainMenuFooter (PluginEditor& owner) : editor (owner)
{
    setWantsKeyboardFocus (false);
}

juce::StringArray PluginEditor::MainMenuContent::MainMenuFooter::getLines() const
{
    // The first line names the maker and the product, the second the version and the renderer
    // name.
    return { juce::String (makerName) + " " + PluginProcessor::productNameText,
             juce::String ("Version") + " " + JucePlugin_VersionString + ", " + editor.rendererName };
}

void PluginEditor::MainMenuContent::MainMenuFooter::paint (juce::Graphics& g)
{
    const auto* theme = PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    g.fillAll (theme->itemColours[0]);

    // The inset is capped at the width and each line at 22 px, so a small footer clips its text
    // rather than overflowing.
    const auto inset = juce::jmin (w, 20);
    const auto lineHeight = juce::jmin (h, 22);
    const auto lines = getLines();
    g.setColour (theme->secondaryTextColour);
    g.setFont (theme->font.withHeight (theme->font.getHeight() * 1.15f));
    g.drawText (lines[0], inset, 0, w - inset, lineHeight, juce::Justification::centredLeft, true);
    g.setFont (theme->font);
    g.drawText (lines[1], inset, lineHeight, w - inset, juce::jmin (h - lineHeight, 22), juce::Justification::centredLeft, true);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& owner, int rowHeight)
{
    setOpaque (true);
    list = std::make_unique<MainMenuList>();
    list->setModel (&owner);
    // At least one pixel per row, whatever height the caller passes.
    list->setRowHeight (juce::jmax (1, rowHeight));
    list->updateContent();
    addAndMakeVisible (*list);

    footer = std::make_unique<MainMenuFooter> (owner);
    addAndMakeVisible (*footer);

    setSize (250, 60);
    setWantsKeyboardFocus (false);
}

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->itemColours[0]);
}

void PluginEditor::MainMenuContent::resized()
{
    auto area = getLocalBounds();
    // The footer takes its preferred height from the bottom, capped at the height there is; the
    // list gets the rest.
    footer->setBounds (area.removeFromBottom (juce::jmin (footer->preferredHeight, area.getHeight())));
    list->setBounds (area);
}

} // namespace cmn
