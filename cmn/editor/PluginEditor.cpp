/*
 * Builds and lays out the framework's editor frame and forwards its commands. The constructor
 * makes the render manager and installs the theme. It then adds the main menu and side panel,
 * toolbar, status bar, a hidden audio-device notice, a hidden right panel and the preset manager,
 * and may add the promo bar. initialiseEditor later adds the product's content and control panels
 * and fits the size. resized stacks the bars from the edges inward, gives the rest to the content
 * panel and places the control panel from a position kept in the processor as fractions of the
 * content area. The static helpers hold that arithmetic.
 */
#include "PluginEditor.h"
#include "FullClientDialog.h"
#include "PluginLookAndFeel.h"
#include "PluginPanel.h"
#include "cmn/online/PluginAboutBox.h"
#include "cmn/online/PluginPromoBar.h"
#include "cmn/platform/SystemFonts.h"
#include "cmn/presets/PluginPresetCombo.h"
#include "cmn/presets/PluginPresetManager.h"

#include <cmath>

namespace cmn
{

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    // Before the render manager, whose glyph map makes the first typeface.
    platform::keepFontListFromUnreadableEnvironment();
    // The analysers live as long as the editor: the destructor destroys them.
    processor.createAnalysers (false);

    renderManager = std::make_unique<juce::Render3DManager> (*this);

    auto* theme = PluginLookAndFeel::getInstance();
    // When the theme is already the default, as for a second editor, neither call runs and the
    // typeface cache is kept.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != theme)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (theme);
        // Typefaces made before come without the theme's fallback fonts.
        juce::Typeface::clearTypefaceCache();
    }

    tooltipWindow = std::make_unique<juce::TooltipWindow>();
    // The tooltip window is made without a parent component, so it is given the editor's look and
    // feel directly.
    tooltipWindow->setLookAndFeel (&getLookAndFeel());

    // A theme font of 14 px gives 15.4 px for the menu rows.
    menuFont = theme->font.withHeight (theme->font.getHeight() * 1.1f);
    // Items and menuFont come before the side panel: its list uses this editor as model and reads
    // the row count, and its row height comes from menuFont.
    addMainMenuItems();
    createSidePanel();

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (*toolbar);

    statusBar = std::make_unique<PluginStatusBar> (processor, *renderManager, this);
    addAndMakeVisible (*statusBar);

    audioDeviceNotice.setJustificationType (juce::Justification::centred);
    audioDeviceNotice.setColour (juce::Label::backgroundColourId, juce::Colour (0xffb60000));
    audioDeviceNotice.setColour (juce::Label::textColourId, theme->textColour);
    // Added hidden; setAudioDeviceNotice shows it once it has text.
    addChildComponent (audioDeviceNotice);

    rightPanel = std::make_unique<PluginRightPanel> (*this);
    addChildComponent (*rightPanel);
    // The listener is removed in the destructor.
    rightPanel->addComponentListener (this);

    presetManager = std::make_unique<PluginPresetManager> (processor, &toolbar->getPresetCombo());

    // Decided once per editor: a bar that is not due now can only appear in an editor opened
    // later.
    applyPromoRule();

    processor.addActionListener (this);
    processor.warnIfSettingsCannotBeSaved();
}

PluginEditor::~PluginEditor()
{
    // Messages stop first, so no callback reaches an editor that is being taken apart.
    processor.removeActionListener (this);
    tooltipWindow.reset();
    processor.destroyAnalysers();
    rightPanel->removeComponentListener (this);
    // The remaining members go in reverse order: the bars and panels, then the render manager.
}

// Without settings there is no stored time and no promo bar. When due, the bar is added and now
// becomes the stored time, so it is due again only 12 hours later.
void PluginEditor::applyPromoRule()
{
    auto* settings = processor.settings;
    if (settings == nullptr)
        return;

    // Milliseconds since 1970 as a double, the unit isPromoDue expects and the one stored below.
    const auto now = (double) juce::Time::currentTimeMillis();
    if (! isPromoDue (now, settings->getValue (promoTimeKey)))
        return;

    promoBar = std::make_unique<PluginPromoBar> (*this);
    addAndMakeVisible (*promoBar);
    settings->setValue (promoTimeKey, now);
}

void PluginEditor::removePromoBar()
{
    if (promoBar == nullptr)
        return;
    promoBar.reset();
    // Lays the editor out again so the freed height goes to the content area.
    resized();
}

void PluginEditor::initialiseEditor()
{
    contentPanel.reset (createContentPanel());
    if (contentPanel != nullptr)
    {
        // Only a content panel derived from the framework's PluginPanel is initialised here; other
        // kinds are added as they are.
        if (auto* panel = dynamic_cast<PluginPanel*> (contentPanel.get()))
            panel->initialisePanel();
        addAndMakeVisible (*contentPanel);
    }

    // Made after the content panel and before the limits are asked for, since getSizeLimits reads
    // its size.
    controlPanel.reset (createControlPanel());
    if (controlPanel != nullptr)
    {
        controlPanel->createControls();
        addAndMakeVisible (*controlPanel);
    }

    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A stored size can come from another screen, or from a crafted state.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Example: a stored 800 x 500, with minimum limits of 1024 x 600 on a 1920 x 1040 screen,
    // gives 1024 x 600; a size within every limit comes back unchanged.
    const auto [width, height] = fittedSize (getWidth(), getHeight(), { minWidth, minHeight, maxWidth, maxHeight },
                                             display != nullptr ? display->userArea : juce::Rectangle<int>());
    // setSize calls resized itself; when the size stays, resized is called here so the new panels
    // get bounds.
    if (width != getWidth() || height != getHeight())
        setSize (width, height);
    else
        resized();

    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A stored size is replaced by the one actually used.
    if (processor.editorWidth.load() > 0)
    {
        processor.editorWidth = getWidth();
        processor.editorHeight = getHeight();
    }
    updateChecker = PluginLatestVersionChecker::createForApp (PluginProcessor::appIdText);
    // From here on resized keeps every size in the processor.
    initialised = true;
}

//==============================================================================
int PluginEditor::getLogoResourceId() { return processor.getLogoResourceId(); }
std::pair<int, int> PluginEditor::getDefaultSize() { return { 640, 480 }; }

// The limits follow the control panel's current size; without a control panel the plain limits
// apply.
void PluginEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    std::optional<juce::Point<int>> panelSize;
    if (controlPanel != nullptr)
        panelSize = juce::Point<int> (controlPanel->getWidth(), controlPanel->getHeight());
    const auto limits = sizeLimitsFor (panelSize, isStandalone());
    minWidth = limits.minWidth;
    minHeight = limits.minHeight;
    maxWidth = limits.maxWidth;
    maxHeight = limits.maxHeight;
}

juce::Component* PluginEditor::createContentPanel() { return new PluginPanel (*this); }
std::vector<MainMenuItem>& PluginEditor::getMainMenuItems() { return mainMenuItems; }

void PluginEditor::setContentPanelBounds (juce::Rectangle<int> bounds)
{
    if (contentPanel != nullptr)
        contentPanel->setBounds (bounds);
}

void PluginEditor::moveControlPanelTo (juce::Point<int> screenCentre)
{
    // Example: an area at (0, 30) of 800 x 500 and a screen centre landing on local (400, 280)
    // keeps (0.5, 0.5).
    const auto area = getControlPanelArea();
    // An empty area has no position to speak of: the kept one stays.
    if (const auto relative = relativePosition (getLocalPoint (nullptr, screenCentre) - area.getPosition(),
                                                area.getWidth(), area.getHeight()))
    {
        processor.controlPanelX = relative->x;
        processor.controlPanelY = relative->y;
    }
    // Placed even when no position was kept, so the panel still lands inside the current area.
    placeControlPanel();
}

juce::Rectangle<int> PluginEditor::getControlPanelArea() const
{
    return contentPanel != nullptr ? contentPanel->getBounds() : getLocalBounds();
}

juce::Rectangle<int> PluginEditor::controlPanelBoundsAt (juce::Point<float> relative) const
{
    if (controlPanel == nullptr)
        return {};

    const auto area = getControlPanelArea();
    const auto size = juce::Point<int> (controlPanel->getWidth(), controlPanel->getHeight());
    const auto position = panelPosition (area, size, relative);
    return { position.x, position.y, size.x, size.y };
}

juce::Rectangle<int> PluginEditor::getDefaultControlPanelBounds() const
{
    return controlPanelBoundsAt ({ PluginProcessor::defaultControlPanelX, PluginProcessor::defaultControlPanelY });
}

void PluginEditor::placeControlPanel()
{
    if (controlPanel != nullptr)
        controlPanel->setBounds (controlPanelBoundsAt ({ processor.controlPanelX.load(), processor.controlPanelY.load() }));
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    const auto* theme = PluginLookAndFeel::getInstance();
    // The whole window gets the theme's window colour, then the top strip behind the toolbar gets
    // the fourth item colour, never taller than the editor.
    g.fillAll (theme->windowColour);
    g.setColour (theme->itemColours[3]);
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), barHeight));
}

void PluginEditor::resized()
{
    // Before initialiseEditor ends, the sizes it sets while fitting are not written to the
    // processor.
    if (initialised)
    {
        processor.editorWidth = getWidth();
        processor.editorHeight = getHeight();
    }

    auto area = getLocalBounds();
    // Each strip is capped at the height left, so a very low editor gives strips of zero height
    // rather than negative ones.
    toolbar->setBounds (area.removeFromTop (juce::jmin (barHeight, area.getHeight())));

    // The status bar stays at the very bottom, with its free corner under the resize corner; the
    // promo bar sits on top of it.
    statusBar->setBounds (area.removeFromBottom (juce::jmin (barHeight, area.getHeight())));

    if (promoBar != nullptr)
    {
        const auto h = juce::jmin (promoBar->getHeight(), area.getHeight());
        promoBar->setBounds (area.removeFromBottom (h));
    }

    // The notice, when shown, sits directly above the promo bar, or above the status bar when
    // there is no promo bar.
    if (audioDeviceNotice.isVisible())
        audioDeviceNotice.setBounds (area.removeFromBottom (juce::jmin (barHeight, area.getHeight())));

    const auto rightWidth = rightPanel->getWidth();
    // The right panel keeps its own width and gets bounds even while hidden; only a visible one
    // takes that width, capped at what is left, from the content area.
    rightPanel->setBounds (area.getRight() - rightWidth, area.getY(), rightWidth, area.getHeight());
    if (rightPanel->isVisible())
        area.removeFromRight (juce::jmin (rightWidth, area.getWidth()));

    setContentPanelBounds (area);
    // After the content panel's bounds, which the control panel's placement reads.
    placeControlPanel();
}

//==============================================================================
void PluginEditor::actionListenerCallback (const juce::String& message)
{
    if (message == PluginProcessor::stateRestoredMessage && presetManager != nullptr)
        presetManager->presetStateRestored();
}

bool PluginEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return presetManager != nullptr && presetManager->isInterestedInPresetFiles (files);
}

void PluginEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (presetManager != nullptr)
        presetManager->importPresetFiles (files);
}

void PluginEditor::setInputMutedShown (bool muted)
{
    toolbar->setInputMutedButtonVisible (muted);
}

void PluginEditor::setAudioDeviceNotice (const juce::String& text)
{
    audioDeviceNotice.setText (text, juce::dontSendNotification);
    // Example: a shown notice given new text (isEmpty false, visible true) only changes its text;
    // empty text on a shown notice, or text on a hidden one, gets past here, flips the visibility
    // and lays the editor out again.
    if (text.isEmpty() != audioDeviceNotice.isVisible())
        return;
    audioDeviceNotice.setVisible (text.isNotEmpty());
    resized();
}

void PluginEditor::resetToDefaults()
{
    if (presetManager != nullptr)
        presetManager->resetToDefaultPreset();
}

void PluginEditor::openPresetFolder()
{
    if (presetManager != nullptr)
        presetManager->openPresetFolder();
}

void PluginEditor::checkForLatestUpdate()
{
    if (updateChecker != nullptr)
        updateChecker->checkForLatestUpdate (*this, *this);
}

void PluginEditor::versionCheckFinished (PluginLatestVersionChecker& checker)
{
    checker.showResult (*this, PluginProcessor::appIdText);
}

void PluginEditor::showAboutBox()
{
    PluginAboutBox::show (*this, getLogoResourceId());
}

//==============================================================================
bool PluginEditor::hasPreviousPreset() const
{
    return presetManager != nullptr && presetManager->hasPreviousPreset();
}

bool PluginEditor::hasNextPreset() const
{
    return presetManager != nullptr && presetManager->hasNextPreset();
}

void PluginEditor::selectPreviousPreset()
{
    if (presetManager != nullptr)
        presetManager->selectPreviousPreset();
}

void PluginEditor::selectNextPreset()
{
    if (presetManager != nullptr)
        presetManager->selectNextPreset();
}

void PluginEditor::showDeletePresetDialog()
{
    if (presetManager != nullptr)
        presetManager->showDeletePresetDialog();
}

bool PluginEditor::isCurrentPresetUser() const
{
    return presetManager != nullptr && presetManager->isCurrentPresetUser();
}

bool PluginEditor::isStandalone() const noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================
PluginEditor::SizeLimits PluginEditor::sizeLimitsFor (std::optional<juce::Point<int>> controlPanelSize, bool standalone)
{
    // Example: a 900 x 450 panel gives a minimum of 1020 x 650 in a host and 1020 x 600
    // standalone; the maximum is always maxEditorSize.
    constexpr auto maxSize = PluginProcessor::maxEditorSize;
    if (! controlPanelSize.has_value())
        return { 1024, 600, maxSize, maxSize };
    return { controlPanelSize->x + 120, standalone ? 600 : controlPanelSize->y + 200, maxSize, maxSize };
}

std::pair<int, int> PluginEditor::openingSize (int storedWidth, int storedHeight, std::pair<int, int> defaultSize)
{
    // Only both at -1 mean nothing is stored; a single -1 is returned as it is.
    if (storedWidth == -1 && storedHeight == -1)
        return defaultSize;
    return { storedWidth, storedHeight };
}

std::pair<int, int> PluginEditor::fittedSize (int width, int height, SizeLimits limits, juce::Rectangle<int> screen)
{
    auto fit = [] (int size, int minimum, int maximum, int screenSize)
    {
        // A screen size of 0 means no screen is known, so only the limits apply.
        if (screenSize > 0)
            maximum = juce::jmin (maximum, screenSize);
        // The minimum wins over the screen: a minimum of 1024 on an 800-wide screen still gives
        // 1024.
        return juce::jmax (minimum, juce::jmin (size, maximum));
    };
    return { fit (width, limits.minWidth, limits.maxWidth, screen.getWidth()),
             fit (height, limits.minHeight, limits.maxHeight, screen.getHeight()) };
}

juce::Point<int> PluginEditor::panelPosition (juce::Rectangle<int> area, juce::Point<int> panelSize,
                                              juce::Point<float> relative)
{
    auto place = [] (int start, int length, float fraction, int size)
    {
        // Example: an area from 0, 800 wide, at fraction 0.5 with a 300-wide panel gives 400 - 150
        // = 250; fraction 1.0 gives 650, pulled back to 500.
        auto p = start + juce::roundToInt ((float) length * fraction) - size / 2;
        p = juce::jmax (p, start);
        // The start limit comes first and the end limit last, so a 900-wide panel in that area
        // ends at -100, with its right edge on the area's right edge.
        return juce::jmin (p, start + length - size);
    };
    return { place (area.getX(), area.getWidth(), relative.x, panelSize.x),
             place (area.getY(), area.getHeight(), relative.y, panelSize.y) };
}

std::optional<juce::Point<float>> PluginEditor::relativePosition (juce::Point<int> point, int areaWidth, int areaHeight)
{
    if (areaWidth <= 0 || areaHeight <= 0)
        return std::nullopt;
    // A point past the area, such as x 900 of 800, gives 1.0.
    return juce::Point<float> (juce::jlimit (0.0f, 1.0f, (float) point.x / (float) areaWidth),
                               juce::jlimit (0.0f, 1.0f, (float) point.y / (float) areaHeight));
}

bool PluginEditor::isPromoDue (double nowMs, const juce::String& storedTime)
{
    // A time must be a whole number this program could have written: not before 1970 and not more
    // than a day ahead (a clock set back a little is fine). Anything else counts as missing, which
    // also keeps the conversion to a 64-bit integer defined.
    constexpr double dayMs = 24.0 * 3600.0 * 1000.0;
    const auto text = storedTime.trim();
    auto last = nowMs;
    if (text.isNotEmpty())
    {
        auto rest = text.getCharPointer();
        const auto value = juce::CharacterFunctions::readDoubleValue (rest);
        // The text must be read to its end: "123x" leaves characters in rest and counts as
        // missing.
        if (rest.isEmpty() && std::isfinite (value) && value >= 0.0 && value <= nowMs + dayMs)
            last = value;
    }
    // The stored time is first cut to whole milliseconds, e.g. 1000.7 to 1000; a time up to a day
    // ahead gives negative hours and so is not due.
    const auto hours = (nowMs - (double) (juce::int64) last) * 0.001 / 3600.0;
    // Exactly 12 hours is due; 11.99 is not.
    return ! (hours < 12.0);
}

//==============================================================================
void closeEnclosingDialog (juce::Component* component)
{
    if (component == nullptr)
        return;
    // The nearest DialogWindow around the component wins; only without one is the in-editor dialog
    // closed.
    if (auto* window = component->findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
    else
        closeParentFullClientDialog (component);
}

} // namespace cmn
