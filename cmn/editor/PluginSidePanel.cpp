/*
 * Slides a panel with a title bar, close button, content and shadow strip over one edge of its
 * parent. A DismissComponent, added to the same parent, dims the parent and closes the panel on a
 * click. showPanel computes the target from panelBoundsFor and slides there with the desktop's
 * animator; changeListenerCallback, run when the slide ends, clears the dimming, reports the new
 * state and hides the panel. parentHierarchyChanged moves the listener and the dimming to each new
 * parent, and a desktop-wide mouse listener drives dragging the panel closed. showPanel does
 * nothing until the panel has a parent.
 */
#include "PluginSidePanel.h"
#include "BinResManager.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& owner) : panel (owner)
{
    // Watching the panel's moves lets the dimming shrink to nothing once the panel has left the
    // parent.
    panel.addComponentListener (this);
    setOpaque (false);
    setAlwaysOnTop (true);
}

PluginSidePanel::DismissComponent::~DismissComponent()
{
    panel.removeComponentListener (this);
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    panel.showPanel (false);
}

void PluginSidePanel::DismissComponent::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Notices from any other component are ignored; an unforced update empties the dimming once
    // the panel no longer overlaps the parent.
    if (&component == &panel)
        updateBounds (false);
}

void PluginSidePanel::DismissComponent::updateBounds (bool force)
{
    // The dimming is the panel's sibling, so it covers its parent's local area; without a parent
    // it keeps its bounds.
    auto* owner = getParentComponent();
    if (owner == nullptr)
        return;
    const auto area = owner->getLocalBounds();
    const auto overlap = panel.getBoundsInParent().getIntersection (area);
    const bool overlaps = overlap.getWidth() > 0 && overlap.getHeight() > 0;
    // Example: in a 400x300 parent, a hidden left panel at (-250, 0, 250, 300) has no overlap, so
    // the bounds are empty; shown at x 0 it overlaps 250x300 and the dimming covers all 400x300.
    setBounds (overlaps || force ? area : juce::Rectangle<int>());
}

//==============================================================================
PluginSidePanel::PluginSidePanel (const juce::String& title) : titleLabel ("titleLabel", title)
{
    // Called from the constructor, this runs this class's own version and styles the title label
    // before first use.
    lookAndFeelChanged();
    titleBarHeight = 30;

    closeButton.reset (BinResManager::createDrawableButton (64012, 1.0f));
    closeButton->onClick = [this] { showPanel (false); };
    addAndMakeVisible (*closeButton);

    // The dimming is made now but joins a parent only in parentHierarchyChanged.
    setShowDismissComponent (showDismissComponent);
    addAndMakeVisible (titleLabel);

    // Every drag in the process is seen, so that one that starts outside the panel can move it.
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (this);
    desktop.getAnimator().addChangeListener (this);

    // Escape reaches the panel only while it holds the keyboard focus.
    setWantsKeyboardFocus (true);
    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
}

PluginSidePanel::~PluginSidePanel()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (this);
    desktop.getAnimator().removeChangeListener (this);
    if (parent != nullptr)
        parent->removeComponentListener (this);
}

//==============================================================================
juce::Rectangle<int> PluginSidePanel::panelBoundsFor (int parentWidth, int parentHeight, int width, bool onLeft,
                                                      bool shown)
{
    if (shown)
    {
        const auto w = juce::jmin (parentWidth, width);
        return { onLeft ? 0 : parentWidth - w, 0, w, parentHeight };
    }
    // Hidden, the panel lies just outside the parent's edge. Example: parent 400 wide, width 250:
    // shown on the left it is (0, 0, 250, h), hidden (-250, 0, 250, h); shown on the right it
    // starts at x 150, hidden at x 400.
    return { onLeft ? -width : parentWidth, 0, juce::jmax (0, width), parentHeight };
}

juce::Rectangle<int> PluginSidePanel::getPanelBounds (const juce::Component& over) const
{
    return panelBoundsFor (over.getWidth(), over.getHeight(), panelWidth, isOnLeft, isShowing);
}

void PluginSidePanel::showPanel (bool show)
{
    if (parent == nullptr)
        return;

    // Set first, so that getPanelBounds computes the bounds for the new state.
    isShowing = show;
    const auto target = getPanelBounds (*parent);
    // The slide lasts 250 ms and moves a proxy image, so the panel's own bounds change only when
    // it ends.
    if (animate)
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, 1.0f, 250, true, 1.0, 0.0);
    else
        setBounds (target);

    // A hide leaves the panel visible; changeListenerCallback hides it once the slide has ended.
    if (show)
    {
        if (! isVisible())
        {
            setVisible (true);
            // Focus is taken so that Escape reaches keyPressed.
            grabKeyboardFocus();
        }
        // The dimming covers the parent at once, not only once the panel has arrived.
        if (dismissComponent != nullptr)
            dismissComponent->updateBounds (true);
    }
}

void PluginSidePanel::setTitleBarComponent (juce::Component* component)
{
    // Passing the current component again changes nothing; a new one deletes the previous one
    // through reset.
    if (component != titleBarComponent.get())
    {
        titleBarComponent.reset (component);
        if (titleBarComponent != nullptr)
            addAndMakeVisible (*titleBarComponent);
        // Keeps the close button above a newly added title bar component.
        closeButton->toFront (false);
        resized();
    }
    shouldShowCloseButton = true;
}

void PluginSidePanel::setContent (juce::Component* component)
{
    // Without this return, reset with the same pointer would delete the content the panel still
    // shows.
    if (component == contentComponent.get())
        return;
    contentComponent.reset (component);
    if (contentComponent != nullptr)
        addAndMakeVisible (*contentComponent);
    resized();
}

void PluginSidePanel::setShowDismissComponent (bool show)
{
    showDismissComponent = show;
    if (! show)
    {
        dismissComponent.reset();
        return;
    }
    // Each call with true replaces any earlier dimming component with a new one.
    dismissComponent = std::make_unique<DismissComponent> (*this);
    if (parent != nullptr)
    {
        parent->addAndMakeVisible (*dismissComponent);
        // Both are always on top; bringing the panel to the front keeps it above the dimming and
        // gives it the focus.
        toFront (true);
    }
}

//==============================================================================
void PluginSidePanel::paint (juce::Graphics& g)
{
    if (! shadowArea.isEmpty())
    {
        const auto shadow = findColour (juce::SidePanel::shadowBaseColour);
        const auto inner = isOnLeft ? shadowArea.getTopLeft() : shadowArea.getTopRight();
        const auto outer = isOnLeft ? shadowArea.getTopRight() : shadowArea.getTopLeft();
        // The shadow fades from a fixed alpha of 0xb2 at the panel's inner edge to transparent at
        // its outer edge.
        g.setGradientFill (juce::ColourGradient (shadow.withAlpha ((juce::uint8) 0xb2), inner.toFloat(),
                                                 shadow.withAlpha ((juce::uint8) 0), outer.toFloat(), false));
        g.fillRect (shadowArea);
        // Excluded so that the panel fill below does not paint over the shadow.
        g.excludeClipRegion (shadowArea);
    }
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

void PluginSidePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto shadow = juce::jmin (w, shadowWidth);
    const auto innerWidth = w - shadow;
    // Example: width 250 and shadow 15: on the left the shadow spans x 235 to 250 and the inner
    // area 0 to 235; on the right the shadow is at 0 to 15 and the inner area starts at 15.
    shadowArea = isOnLeft ? juce::Rectangle<int> (innerWidth, 0, shadow, h) : juce::Rectangle<int> (0, 0, shadow, h);
    const auto x0 = isOnLeft ? 0 : shadow;

    const auto titleHeight = juce::jmin (titleBarHeight, h);
    // Example: title height 30 gives margin 0; a title bar height of 40 gives 5, limited to 4,
    // putting the button at 4 + 2 from the top.
    const auto margin = juce::jlimit (0, 4, (titleHeight - 30) / 2);
    if (shouldShowCloseButton)
    {
        closeButton->setEdgeIndent (7);
        closeButton->setBounds (x0 + innerWidth - margin - 28, margin + 2, 26, 26);
    }

    titleLabel.setVisible (titleBarComponent == nullptr);
    if (titleBarComponent != nullptr)
        titleBarComponent->setBounds (x0, 0, innerWidth, titleHeight);
    else
        titleLabel.setBounds (x0, 0, juce::jmax (0, innerWidth - (shouldShowCloseButton ? margin + 30 : 0)), titleHeight);

    if (contentComponent != nullptr)
        contentComponent->setBounds (x0, titleHeight, innerWidth, h - titleHeight);
}

void PluginSidePanel::moved()
{
    // Runs on every position change, including each drag step and the end of a slide.
    if (onPanelMove)
        onPanelMove();
}

void PluginSidePanel::parentHierarchyChanged()
{
    auto* newParent = getParentComponent();
    // Removal from a parent leaves the stored parent, its listener and the dimming as they were.
    if (newParent == nullptr || newParent == parent)
        return;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        if (dismissComponent != nullptr)
            parent->removeChildComponent (dismissComponent.get());
    }
    parent = newParent;
    parent->addComponentListener (this);
    if (dismissComponent != nullptr)
        parent->addAndMakeVisible (*dismissComponent);
    // Over the dimming, which is always on top as well.
    toFront (true);
}

void PluginSidePanel::lookAndFeelChanged()
{
    titleLabel.setFont (PluginLookAndFeel::getInstance()->boldFont.withHeight (18.0f));
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::SidePanel::titleTextColour));
    titleLabel.setJustificationType (juce::Justification::centred);
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape, without Shift, Ctrl or Alt, closes the panel.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // The hide runs later on the message thread; the SafePointer skips it if the panel was
        // deleted in the meantime.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginSidePanel> (this)]
        {
            if (safe != nullptr)
                safe->showPanel (false);
        });
    }
    // The parents see every key as well.
    return false;
}

void PluginSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (shouldResize)
    {
        // The global listener gets events from any component, so the mouse x is taken in the
        // parent's coordinates, or on screen without a parent.
        const auto x = parent != nullptr ? parent->getLocalPoint (e.eventComponent, e.getPosition()).x
                                         : e.eventComponent->localPointToGlobal (e.getPosition()).x;
        if (isOnLeft)
        {
            amountMoved = startingBounds.getRight() - x;
            // Example: starting bounds 0 to 250 and the mouse at x 180 give a move of 70, so the
            // panel is placed at x -70; moves the other way clamp to 0, so it never goes further
            // in than where it started.
            setBounds (getBounds().withX (startingBounds.getX() - juce::jmax (amountMoved, 0)));
        }
        else
        {
            amountMoved = x - startingBounds.getX();
            setBounds (getBounds().withX (startingBounds.getX() + juce::jmax (amountMoved, 0)));
        }
    }
    else if (isShowing)
    {
        const auto local = getLocalBounds();
        // A drag takes hold only once it started outside the panel and has entered it; the bounds
        // at that moment are the reference for the move.
        if (! local.contains (getLocalPoint (e.eventComponent, e.getMouseDownPosition()))
            && local.contains (getLocalPoint (e.eventComponent, e.getPosition())))
        {
            shouldResize = true;
            startingBounds = getBounds();
        }
    }
}

void PluginSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (! shouldResize)
        return;
    // Example: width 250: a move of 130 is not below 125, so the panel closes; a move of 100
    // slides it back to shown.
    showPanel (amountMoved < panelWidth / 2);
    amountMoved = 0;
    shouldResize = false;
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // On a parent resize the panel jumps, without a slide, to the bounds for its current state.
    if (&component == parent && wasResized)
        setBounds (getPanelBounds (component));
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator's notices cover every animated component, so nothing happens until this panel's
    // slide has ended.
    if (juce::Desktop::getInstance().getAnimator().isAnimating (this))
        return;
    // The slide moves an image of the panel; the panel itself moves only at its end, and not at all
    // when a hide comes before the show's slide has ended. Then no move takes the dimming away.
    if (dismissComponent != nullptr && ! isShowing)
        dismissComponent->updateBounds (false);
    if (onPanelShowHide)
        onPanelShowHide (isShowing);
    // After a hide's slide has ended, the panel stops being visible.
    if (isVisible() && ! isShowing)
        setVisible (false);
}

} // namespace cmn
