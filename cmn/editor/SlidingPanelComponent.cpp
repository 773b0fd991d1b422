/*
 * Lays all pages side by side inside one holder component whose width is the panel's width times
 * the page count. A page is shown by animating the holder's x to minus that page's index times the
 * width. showPage starts the slide and subscribes to the desktop animator; changeListenerCallback
 * unsubscribes once the holder stops moving and tells listeners which page it landed on. Optional
 * tab buttons, one per page, sit centred along the bottom and call showPage with their page's
 * index.
 */
#include "SlidingPanelComponent.h"
#include "PluginLookAndFeel.h"

namespace cmn
{

SlidingPanelComponent::SlidingPanelComponent()
{
    addAndMakeVisible (holder);
}

SlidingPanelComponent::~SlidingPanelComponent()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.removeChangeListener (this);
    // Stops the slide first, so the animator holds no pointer to holder once this object is gone.
    animator.cancelAnimation (&holder, false);
    holder.removeAllChildren();

    for (int i = pages.size(); --i >= 0;)
    {
        // The WeakReference yields null for a page already deleted elsewhere, which makes the
        // delete a no-op.
        if (auto* page = pages.getUnchecked (i); page->owned)
            delete page->component.get();
        pages.remove (i);
    }
}

void SlidingPanelComponent::addPage (const juce::String& name, juce::Component* page, bool owned)
{
    auto record = std::make_unique<Page>();
    record->component = page;
    record->name = name;
    record->owned = owned;
    record->tab = std::make_unique<juce::TextButton> (name);
    const auto index = pages.size();
    // Pages are only appended, so the index captured here keeps naming this page.
    record->tab->onClick = [this, index] { showPage (index); };
    addChildComponent (*record->tab);
    record->tab->setVisible (tabsShown);
    // A null page still gets a record and a tab, but nothing in the holder.
    if (page != nullptr)
        holder.addAndMakeVisible (page);
    pages.add (record.release());
    resized();
}

void SlidingPanelComponent::setTabs (bool shown, int size)
{
    tabsShown = shown;
    tabSize = size;
    for (auto* page : pages)
        page->tab->setVisible (shown);
    resized();
}

void SlidingPanelComponent::showPage (int index)
{
    if (index == currentPage)
        return;

    currentPage = index;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Cancelling without moving to the end leaves the holder where it is, so the new slide starts
    // from there.
    animator.cancelAnimation (&holder, false);
    animator.addChangeListener (this);
    animator.animateComponent (&holder, holder.getBounds().withX (-(index * getWidth())), 1.0f, slideMs, false, 0.0,
                               0.0);
    repaint();
}

void SlidingPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animator broadcasts for every component it moves, so this waits until the holder itself
    // has stopped.
    if (animator.isAnimating (&holder))
        return;

    animator.removeChangeListener (this);
    if (juce::isPositiveAndBelow (currentPage, pages.size()))
    {
        auto* page = pages[currentPage]->component.get();
        // Iterates a copy, so a listener may remove itself from within slideFinished.
        for (auto* listener : juce::Array<Listener*> (listeners))
            listener->slideFinished (currentPage, page);
    }
}

void SlidingPanelComponent::resized()
{
    const auto width = getWidth(), height = getHeight(), count = pages.size();
    // Puts the current page in view at once, without animation, keeping the holder's y.
    holder.setBounds (-(width * currentPage), holder.getY(), width * count, height);

    auto pageHeight = height;
    if (tabsShown)
    {
        const auto d = scaledFontHeight (1.0f), s = scaledFontHeight (0.5f);
        const auto strip = juce::jmin (height, d + tabSize);
        pageHeight = height - strip;

        // Tabs are centred: width 400 with three 100-pixel tabs starts at 50, giving tabs at 50,
        // 150 and 250.
        auto x = (width - count * tabSize) / 2;
        auto free = juce::jmax (0, width - 2 * x);
        for (auto* page : pages)
        {
            const auto w = juce::jmin (tabSize, free);
            // Each tab is inset by s at the top and bottom of the strip, and pageHeight leaves the
            // strip out.
            page->tab->setBounds (x, height - strip + s, w, juce::jmax (0, strip - 2 * s));
            x += w;
            free -= w;
        }
    }

    for (int i = 0; i < count; ++i)
        if (auto* page = pages[i]->component.get())
            page->setBounds (width * i, 0, width, pageHeight);
}

void SlidingPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->windowColour);
}

} // namespace cmn
