#pragma once

#include "PluginControlPanel.h"
#include "PluginRightPanel.h"
#include "PluginSidePanel.h"
#include "PluginStatusBar.h"
#include "PluginToolbar.h"
#include "StandaloneHost.h"
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/processor/PluginProcessor.h"
#include "cmn/render/Render3DManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cmn
{

class PluginPresetManager;

/** One row of the editor's main menu. */
struct MainMenuItem
{
    juce::String text;
    std::function<void()> action;
};

/** The framework's editor: the frame around a product's views. It owns the render manager that
    draws the GL views, the preset toolbar along its top and the bar along its bottom, the side
    panel with the main menu, the content panel with the product's control panel over it, the
    right panel and the preset manager; it keeps its size and the control panel's position in the
    processor and takes preset files dropped on it.

    Built in two steps: the constructor, then initialiseEditor once the editor has its first size,
    which is where a product's panel overrides are first called. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ComponentListener,
                     public juce::ActionListener,
                     public juce::ListBoxModel,
                     public PluginLatestVersionChecker::Listener,
                     public juce::FileDragAndDropTarget,
                     public StandaloneHost::Editor
{
public:
    class MainMenuHeader;
    class MainMenuContent;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** Makes the content and control panels, raises the size to the limits, sets the host's resize
        limits; from then on every size is kept in the processor. */
    void initialiseEditor();

    //==============================================================================
    virtual int getLogoResourceId();
    virtual std::pair<int, int> getDefaultSize();
    virtual void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
    /** The content panel, owned by the caller; the framework's plain panel by default. */
    virtual juce::Component* createContentPanel();
    /** The product's control panel, owned by the caller. */
    virtual PluginControlPanel* createControlPanel() = 0;
    virtual std::vector<MainMenuItem>& getMainMenuItems();
    virtual void setContentPanelBounds (juce::Rectangle<int> bounds);
    /** Keeps the wanted centre of the control panel, in screen coordinates, as a position relative
        to the content area, then places the panel. */
    virtual void moveControlPanelTo (juce::Point<int> screenCentre);
    /** Puts the control panel at its kept position, inside the content area. */
    virtual void placeControlPanel();
    /** Where the control panel may go, in the editor's coordinates: the content panel by default. */
    virtual juce::Rectangle<int> getControlPanelArea() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override {}
    void componentVisibilityChanged (juce::Component&) override {}
    /** A state the host restored while the editor is open: the toolbar shows its preset. */
    void actionListenerCallback (const juce::String& message) override;
    /** Only preset files the preset manager can import are accepted. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Dropped files go to the preset manager's import and nowhere else. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** The toolbar's input-muted button shows the standalone program's muting. */
    void setInputMutedShown (bool muted) override;
    /** A strip above the status bar says it. */
    void setAudioDeviceNotice (const juce::String& text) override;
    /** Offers the newer version, or says that this one is up to date. */
    void versionCheckFinished (PluginLatestVersionChecker& checker) override;

    //==============================================================================
    // The main menu's list.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    /** A chosen row closes the menu at once and runs its action on a later turn of the message
        loop, unless the editor is gone by then. */
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

    //==============================================================================
    // The preset commands of the toolbar; nothing (or false) without a preset manager.
    bool hasPreviousPreset() const;
    bool hasNextPreset() const;
    void selectPreviousPreset();
    void selectNextPreset();
    void showDeletePresetDialog();
    bool isCurrentPresetUser() const;

    //==============================================================================
    // The main menu's commands.
    /** Chooses the factory preset "default"; nothing without a preset manager. */
    void resetToDefaults();
    /** Opens the preset folder with the desktop; nothing without a preset manager. */
    void openPresetFolder();
    /** Starts the update check once a probe site answers, else says that the internet cannot be
        reached; nothing without an update checker. */
    void checkForLatestUpdate();
    /** Shows the about box over the editor. */
    void showAboutBox();
    /** Deletes the promo bar, when there is one, and lays the editor out without it. */
    void removePromoBar();

    //==============================================================================
    /** True inside the standalone program, false inside a plug-in host. */
    bool isStandalone() const noexcept;
    bool isInitialised() const noexcept { return initialised; }

    PluginProcessor& getProcessor() const noexcept { return processor; }
    juce::Render3DManager& getRenderManager() const noexcept { return *renderManager; }
    juce::Component* getContentPanel() const noexcept { return contentPanel.get(); }
    PluginControlPanel* getControlPanel() const noexcept { return controlPanel.get(); }
    /** Where the control panel sits until the user moves it; empty without a panel. */
    juce::Rectangle<int> getDefaultControlPanelBounds() const;
    PluginToolbar* getToolbar() const noexcept { return toolbar.get(); }
    PluginSidePanel* getSidePanel() const noexcept { return sidePanel.get(); }
    PluginPresetManager* getPresetManager() const noexcept { return presetManager.get(); }
    PluginStatusBar* getStatusBar() const noexcept { return statusBar.get(); }
    juce::Component* getPromoBar() const noexcept { return promoBar.get(); }
    juce::Label& getAudioDeviceNotice() noexcept { return audioDeviceNotice; }
    PluginRightPanel* getRightPanel() const noexcept { return rightPanel.get(); }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }

    //==============================================================================
    // The layout's arithmetic.
    struct SizeLimits
    {
        int minWidth, minHeight, maxWidth, maxHeight;
    };
    /** With a control panel the editor fits it with room around it; without one it is at least
        1024 x 600. The standalone window is never lower than 600. */
    static SizeLimits sizeLimitsFor (std::optional<juce::Point<int>> controlPanelSize, bool standalone);
    /** The size a new editor opens at: the stored one, or the default when none is stored. */
    static std::pair<int, int> openingSize (int storedWidth, int storedHeight, std::pair<int, int> defaultSize);
    /** A size within the limits and, as far as the minimum allows, within the screen's usable
        area (an empty area: no screen known). */
    static std::pair<int, int> fittedSize (int width, int height, SizeLimits limits, juce::Rectangle<int> screen);
    /** Where a panel of the size goes in the area for a position relative to it: its centre at the
        position, moved back inside the area (the right and bottom edges win when it is too big). */
    static juce::Point<int> panelPosition (juce::Rectangle<int> area, juce::Point<int> panelSize,
                                           juce::Point<float> relative);
    /** A point of an area as fractions of its size, each limited to 0..1; none for an empty area. */
    static std::optional<juce::Point<float>> relativePosition (juce::Point<int> point, int areaWidth, int areaHeight);
    /** Whether the promo bar is due: a stored time at least 12 hours before now (both in ms since
        1970). A missing or damaged time counts as now. */
    static bool isPromoDue (double nowMs, const juce::String& storedTime);

    static constexpr int barHeight = 30;
    static constexpr const char* promoTimeKey = "pb";

protected:
    const juce::String rendererName { "OGL" };
    // Before every component: the GL views unregister from it when they are deleted.
    std::unique_ptr<juce::Render3DManager> renderManager;
    PluginProcessor& processor;
    // Made after the toolbar, whose preset combo it fills; deleted after it.
    std::unique_ptr<PluginPresetManager> presetManager;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PluginSidePanel> sidePanel;
    std::unique_ptr<PluginRightPanel> rightPanel;
    std::unique_ptr<PluginToolbar> toolbar;
    juce::Font menuFont;
    std::vector<MainMenuItem> mainMenuItems;
    bool initialised = false;
    std::unique_ptr<juce::Component> contentPanel;
    std::unique_ptr<PluginControlPanel> controlPanel;
    std::unique_ptr<PluginStatusBar> statusBar;
    /** The promo bar, made only when the promo rule allows it. */
    std::unique_ptr<juce::Component> promoBar;
    juce::Label audioDeviceNotice;
    // Made by initialiseEditor; deleted first, which stops its thread.
    std::unique_ptr<PluginLatestVersionChecker> updateChecker;

private:
    /** The control panel's bounds with its centre at a fraction of the content area, kept inside it. */
    juce::Rectangle<int> controlPanelBoundsAt (juce::Point<float> relative) const;
    void addMainMenuItems();
    void createSidePanel();
    void applyPromoRule();
    juce::ListBox* getMainMenuList() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

/** Ends the nearest dialog window around the component with result 0, or else closes the nearest
    in-editor dialog around it. */
void closeEnclosingDialog (juce::Component* component);

} // namespace cmn
