#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** Shows one of several pages side by side and slides between them, with an optional row of tab
    buttons along the bottom. */
class SlidingPanelComponent : public juce::Component,
                              public juce::ChangeListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** A slide has ended on this page. */
        virtual void slideFinished (int pageIndex, juce::Component* page) = 0;
    };

    SlidingPanelComponent();
    ~SlidingPanelComponent() override;

    /** Appends a page; with owned set the panel deletes the component. */
    void addPage (const juce::String& name, juce::Component* page, bool owned);
    /** Shows a row of tab buttons of the given width, or none. */
    void setTabs (bool shown, int size);

    void showPage (int index);
    int getNumPages() const noexcept { return pages.size(); }
    int getCurrentPage() const noexcept { return currentPage; }

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int slideMs = 600;

private:
    struct Page
    {
        juce::WeakReference<juce::Component> component;
        std::unique_ptr<juce::TextButton> tab;
        juce::String name;
        bool owned = false;
    };

    juce::Array<Listener*> listeners;
    juce::OwnedArray<Page> pages;
    juce::Component holder;
    int tabSize = 0;
    bool tabsShown = false;
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlidingPanelComponent)
};

} // namespace cmn
