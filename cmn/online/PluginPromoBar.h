#pragma once

#include "OnlineConfig.h"
#include "cmn/editor/DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginEditor;

/** The strip along the editor's bottom that now and then shows three banners of the maker's, one
    after the other every five seconds with cross-fades; a click on a banner opens its page and the
    cross removes the strip. The editor decides when to show it. */
class PluginPromoBar : public juce::Component,
                       public juce::Timer,
                       public juce::ChangeListener
{
public:
    static constexpr int rotationPeriodMs = 5000;
    static constexpr int fadeMs = 1500;
    /** The banners in the image store, in rotation order; the configuration's banner links follow
        the same order. */
    static constexpr int bannerImageIds[] = { 64031, 64033, 64032 };

    /** One banner: its picture fitted into the strip, opening its page when clicked. */
    class PromoComponent : public juce::Component
    {
    public:
        PromoComponent (int imageId, const juce::String& link);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        const juce::Image image;
        const juce::String link;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromoComponent)
    };

    explicit PluginPromoBar (PluginEditor& editor, const OnlineConfig& config = OnlineConfig::load());
    ~PluginPromoBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Shows the next banner: it fades in while a picture of the current one fades out. */
    void timerCallback() override;
    /** Once the fades have ended the incoming banner becomes the current one. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Posts the bar's removal from the editor: it never deletes the button whose click asks for it
        while that click is being handled, and does nothing when the bar is gone by then. */
    void dismiss();

    int getNumItems() const noexcept { return items.size(); }
    PromoComponent* getItem (int index) const noexcept { return items[index]; }
    PromoComponent* getCurrentItem() const noexcept { return currentItem; }
    PromoComponent* getIncomingItem() const noexcept { return incomingItem; }
    DismissButton& getDismissButton() noexcept { return dismissButton; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

private:
    PluginEditor& editor;
    DismissButton dismissButton;
    juce::OwnedArray<PromoComponent> items;
    PromoComponent* currentItem = nullptr;
    PromoComponent* incomingItem = nullptr;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPromoBar)
};

} // namespace cmn
