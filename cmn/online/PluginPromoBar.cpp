/*
 * Shows a strip that rotates its banners: one PromoComponent per entry of bannerImageIds, each
 * with the configuration link at the same index, and each covering the whole strip. Every
 * rotationPeriodMs the timer fades the next banner in while the current one fades out. When the
 * animator reports that the fades have ended, the incoming banner becomes the current one and the
 * old one is hidden. currentItem and incomingItem are the state that the timer, resized and the
 * animator's callback share. The cross asks the editor to remove the bar on a later message.
 */
#include "PluginPromoBar.h"
#include "OnlineUtils.h"
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"

#include <iterator>

namespace cmn
{

PluginPromoBar::PromoComponent::PromoComponent (int imageId, const juce::String& pageLink)
    : image (BinResManager::loadImage (imageId)),
      link (pageLink)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PluginPromoBar::PromoComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->windowColour);
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void PluginPromoBar::PromoComponent::mouseDown (const juce::MouseEvent&)
{
    OnlineUtils::openInBrowser (link);
}

//==============================================================================
PluginPromoBar::PluginPromoBar (PluginEditor& owner, const OnlineConfig& config)
    : editor (owner)
{
    setOpaque (true);
    for (int i = 0; i < (int) std::size (bannerImageIds); ++i)
    {
        // config.bannerLinks is indexed in step with bannerImageIds.
        auto* item = items.add (new PromoComponent (bannerImageIds[i], config.bannerLinks[i]));
        // Only the first banner starts opaque and visible; the others stay transparent and hidden
        // until they fade in.
        item->setAlpha (i == 0 ? 1.0f : 0.0f);
        addChildComponent (item);
    }
    addAndMakeVisible (dismissButton);
    dismissButton.onClick = [this] { dismiss(); };
    animator.addChangeListener (this);
    currentItem = items.getFirst();
    currentItem->setVisible (true);
    setSize (400, 60);
    startTimer (rotationPeriodMs);
}

PluginPromoBar::~PluginPromoBar()
{
    // The listener is removed and the fades are cancelled without moving banners to their end, so
    // no change callback runs while the banners are being deleted.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
    currentItem = incomingItem = nullptr;
    items.clear();
    stopTimer();
}

void PluginPromoBar::dismiss()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginPromoBar> (this)]
    {
        if (auto* bar = safe.getComponent())
            bar->editor.removePromoBar();
    });
}

void PluginPromoBar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->windowColour);
}

void PluginPromoBar::resized()
{
    // Running fades are finished at once, so an animation still heading for the old bounds does
    // not overwrite the new ones.
    animator.cancelAllAnimations (true);
    for (auto* item : { currentItem, incomingItem })
        if (item != nullptr)
            item->setBounds (getLocalBounds());
    dismissButton.setBounds (getWidth() - 22, 2, 20, 20);
}

void PluginPromoBar::timerCallback()
{
    animator.cancelAllAnimations (true);
    const auto current = items.indexOf (currentItem);
    // The index wraps around: with three banners, current 2 gives (2 + 1) % 3 = 0, and a current
    // that is not in the list (-1) restarts at 0. jmax keeps the divisor from being zero.
    incomingItem = items[current < 0 ? 0 : (current + 1) % juce::jmax (1, items.size())];
    if (incomingItem != nullptr)
    {
        incomingItem->setBounds (getLocalBounds());
        incomingItem->setVisible (true);
        // The incoming banner goes on top so that it fades in over the outgoing one, and the cross
        // is raised again so it stays clickable above both.
        incomingItem->toFront (false);
        dismissButton.toFront (false);
        animator.fadeIn (incomingItem, fadeMs);
    }
    animator.fadeOut (currentItem, fadeMs);
}

void PluginPromoBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator also reports fades starting; only the end of the last one counts.
    if (source != &animator || animator.isAnimating() || incomingItem == nullptr)
        return;
    // The outgoing banner is hidden, and incomingItem goes back to null so that later animator
    // callbacks with no rotation pending do nothing.
    if (currentItem != nullptr)
        currentItem->setVisible (false);
    currentItem = std::exchange (incomingItem, nullptr);
}

} // namespace cmn
