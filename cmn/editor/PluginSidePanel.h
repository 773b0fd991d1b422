#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

namespace cmn
{

/** A panel that slides in over its parent's left (or right) edge, with a title bar, a close
    button and content, and dims the rest of the parent while any of it is inside. It closes by
    its close button, by Escape, by a click on the dimmed rest, or when the user drags it back: a
    drag that starts outside the panel and enters it moves the panel along, and on release the
    panel closes when it moved by half its width or more. */
class PluginSidePanel : public juce::Component,
                        public juce::ComponentListener,
                        public juce::ChangeListener
{
public:
    /** Lies over the panel's parent while the panel overlaps it: dims it and closes the panel on
        a click. */
    class DismissComponent : public juce::Component,
                             public juce::ComponentListener
    {
    public:
        explicit DismissComponent (PluginSidePanel& panel);
        ~DismissComponent() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        /** Covers the whole parent while the panel overlaps it (or when forced), else nothing. */
        void updateBounds (bool force);

    private:
        PluginSidePanel& panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissComponent)
    };

    explicit PluginSidePanel (const juce::String& title);
    ~PluginSidePanel() override;

    /** Slides the panel in or out; nothing while it has no parent. */
    void showPanel (bool show);
    bool isPanelShowing() const noexcept { return isShowing; }

    /** Where the panel lies in the parent when shown or hidden. */
    juce::Rectangle<int> getPanelBounds (const juce::Component& over) const;
    static juce::Rectangle<int> panelBoundsFor (int parentWidth, int parentHeight, int panelWidth, bool onLeft,
                                                bool shown);

    /** The panel takes the component over; it replaces the title label. */
    void setTitleBarComponent (juce::Component* component);
    /** The panel takes the component over. */
    void setContent (juce::Component* component);
    void setShowDismissComponent (bool show);

    void setTitleBarHeight (int height) noexcept { titleBarHeight = height; }
    void setShadowWidth (int width) noexcept { shadowWidth = width; }
    void setAnimate (bool shouldAnimate) noexcept { animate = shouldAnimate; }

    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }
    juce::Component* getContent() const noexcept { return contentComponent.get(); }
    juce::DrawableButton& getCloseButton() const noexcept { return *closeButton; }
    DismissComponent* getDismissComponent() const noexcept { return dismissComponent.get(); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Called whenever the panel's own position changes. */
    std::function<void()> onPanelMove;
    /** Called with whether the panel is showing when a slide has ended. */
    std::function<void (bool)> onPanelShowHide;

private:
    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<juce::Component> titleBarComponent;
    std::unique_ptr<juce::Component> contentComponent;
    juce::Label titleLabel;
    std::unique_ptr<juce::DrawableButton> closeButton;
    juce::Rectangle<int> shadowArea;
    bool isOnLeft = true;
    bool isShowing = false;
    int panelWidth = 250;
    int shadowWidth = 15;
    int titleBarHeight = 30;
    bool animate = true;
    juce::Rectangle<int> startingBounds;
    bool shouldResize = false;
    int amountMoved = 0;
    bool shouldShowCloseButton = true;
    bool showDismissComponent = true;
    std::unique_ptr<DismissComponent> dismissComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};

} // namespace cmn
