/*
 * Checks the shared panel components one by one: a plain content panel's size, opacity and fill
 * colour, where the right panel's close button sits at several sizes, how the sliding panel
 * animates and reports only real page changes, how control bounds come from their fractions, and
 * which days the seasonal decoration covers. The editor built in each panel test serves only as
 * the owner passed to the panel's constructor. The sliding test needs a display and a running
 * message loop, which the support helpers pump.
 */
#include "EditorTestSupport.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/editor/PluginPanel.h"
#include "cmn/editor/PluginRightPanel.h"
#include "cmn/editor/SlidingPanelComponent.h"
#include "processor/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;

/** Panels need an editor to belong to; this one is never shown. */
struct NoPanelEditor : cmn::PluginEditor
{
    using PluginEditor::PluginEditor;
    // This editor has no control panel, so nothing is built beside the panel under test.
    cmn::PluginControlPanel* createControlPanel() override { return nullptr; }
};

// Adds nothing, so the test sees PluginPanel's own initialisePanel, sizing and painting.
struct ProductPanel : cmn::PluginPanel
{
    using PluginPanel::PluginPanel;
};
} // namespace

TEST (Panels, ContentPanelIsAnOpaqueAreaInThePanelColour)
{
    TestProcessor processor;
    NoPanelEditor editor (processor);
    ProductPanel panel (editor);
    EXPECT_TRUE (panel.initialisePanel()) << "without an override of its own";
    EXPECT_TRUE (panel.isOpaque());
    // A fresh panel is expected to be 250 by 250 before anyone sizes it.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 250, 250));

    juce::Image image (juce::Image::RGB, 250, 250, true);
    juce::Graphics g (image);
    // Painted into an image of the panel's own size, the centre pixel must be exactly the
    // look-and-feel's panel colour, so nothing may be drawn over the middle.
    panel.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (125, 125), cmn::PluginLookAndFeel::getInstance()->panelColour);
}

TEST (Panels, RightPanelsCloseButtonStaysAtTheTopRight)
{
    TestProcessor processor;
    NoPanelEditor editor (processor);
    cmn::PluginRightPanel panel (editor);
    for (const auto& [width, height] : { std::pair (250, 250), std::pair (300, 20), std::pair (120, 900) })
    {
        panel.setSize (width, height);
        // The button is 26 square and 2 px in from the top and right edges: at width 300 its x is
        // 300 − 28 = 272. The rule holds even at height 20, which is shorter than the button plus
        // its margin.
        EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (width - 28, 2, 26, 26));
        EXPECT_EQ (panel.getCloseButton().getEdgeIndent(), 7);
    }
}

TEST (Panels, SlidingPanelSlidesOnlyToAnotherPage)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    struct Listener : cmn::SlidingPanelComponent::Listener
    {
        // Each callback's index and page are recorded in order, so the test can prove that showing
        // the current page produced none.
        void slideFinished (int index, juce::Component* page) override { calls.push_back ({ index, page }); }
        std::vector<std::pair<int, juce::Component*>> calls;
    } listener;

    cmn::SlidingPanelComponent sliding;
    auto* second = new juce::Component();
    juce::Component first;
    sliding.addPage ("One", &first, false);
    sliding.addPage ("Two", second, true);
    sliding.addListener (&listener);
    sliding.setBounds (0, 0, 300, 200);
    // Pages lie side by side at the component's full size: with page 0 current, page 1 starts one
    // width, 300 px, to the right.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (300, 0, 300, 200));

    // Showing the page already in view starts no animation and reports nothing, even after 50 ms
    // of pumping.
    sliding.showPage (0);
    pump (50);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());

    sliding.showPage (1);
    // The current index changes at once, but the listener hears of it only when the slide has
    // finished.
    EXPECT_EQ (sliding.getCurrentPage(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return ! listener.calls.empty(); }));
    EXPECT_EQ (listener.calls.front(), std::make_pair (1, second));
    EXPECT_EQ (second->getScreenX() - sliding.getScreenX(), 0) << "the second page is in view";

    // Tabs along the bottom, centred.
    sliding.setTabs (true, 60);
    // The tab strip is one scaled font line plus the 60 passed to setTabs, capped at the
    // component's 200 px height; the page keeps the rest.
    const auto strip = juce::jmin (200, cmn::scaledFontHeight (1.0f) + 60);
    EXPECT_EQ (second->getHeight(), 200 - strip);
}

TEST (Panels, ControlBoundsAreTheirFractionsRoundedOutwards)
{
    const cmn::ControlImageStrip strip ({ 0.1, 0.1, 0.3, 0.3 }, 0, 0, 64, 64);
    // Left and top are rounded down and right and bottom up: at 105 by 57, 10.5 becomes 10 and the
    // right edge 0.4 × 105 = 42 gives width 32; 5.7 becomes 5 and 22.8 becomes 23, giving height
    // 18.
    EXPECT_EQ (cmn::PluginControlPanel::boundsOnPanel (strip, 105, 57), juce::Rectangle<int> (10, 5, 32, 18));
    EXPECT_EQ (cmn::PluginControlPanel::boundsOnPanel (strip, 100, 100), juce::Rectangle<int> (10, 10, 30, 30));
    // A panel of no size gives an empty rectangle, not a negative one.
    EXPECT_EQ (cmn::PluginControlPanel::boundsOnPanel (strip, 0, 0), juce::Rectangle<int>());
}

TEST (Panels, SeasonalDecorationFrom21To31December)
{
    struct Case
    {
        int year, month, day;
        bool shown;
    };
    // juce::Time counts months from zero, so 11 is the last month and 0 the first; the cases probe
    // the first shown day, the day before it, the last day, the day after and a day in another
    // month.
    for (const auto& c : { Case { 2026, 11, 20, false }, Case { 2026, 11, 21, true }, Case { 2026, 11, 31, true },
                           Case { 2027, 0, 1, false }, Case { 2026, 10, 25, false } })
        EXPECT_EQ (cmn::PluginControlPanel::isSeasonalDate (juce::Time (c.year, c.month, c.day, 12, 0)), c.shown)
            << c.month + 1 << "/" << c.day;
}
