// The side panel that carries the main menu: where it lies, the dimming, Escape and drag to close.
#include "TestEditor.h"
#include "XKeyEvents.h"
#include "cmn/editor/PluginSidePanel.h"
#include "cmn/render/WindowVisibility.h"

#include <gtest/gtest.h>

using cmn::PluginSidePanel;
using namespace editortest;

namespace
{
using R = juce::Rectangle<int>;

using PluginSidePanelTest = EditorWindowTest;

/** Until the slide has ended, however long a busy machine takes for its 250 ms. */
void waitForSlide()
{
    waitForAnimations();
}

/** A plain window with a side panel of its own, without dimming: a press on the window lies outside
    the panel, as a drag to close needs. */
struct PanelWindow : juce::Component
{
    explicit PanelWindow (int width = 600, int height = 400)
    {
        panel.setShowDismissComponent (false);
        addAndMakeVisible (panel);
        setSize (width, height);
        show (*this);
    }
    PluginSidePanel panel { "Panel" };
};

/** A left-button drag through the window, one move per point. */
void dragThrough (juce::Component& window, std::initializer_list<juce::Point<int>> points)
{
    const auto t = nextGestureTime();
    const auto button = juce::ModifierKeys::leftButtonModifier;
    int step = 0;
    const auto first = *points.begin();
    sendMouse (window, first, {}, t);
    sendMouse (window, first, button, t + 10);
    for (const auto& p : points)
        sendMouse (window, p, button, t + 20 + 10 * ++step);
    sendMouse (window, *(points.end() - 1), {}, t + 30 + 10 * step);
}
} // namespace

TEST (PluginSidePanelBounds, ShownAndHiddenOnEitherSide)
{
    struct Case
    {
        const char* name;
        int parentWidth;
        bool onLeft, shown;
        R expected;
    };
    const Case cases[] {
        { "shown on the left", 973, true, true, R (0, 0, 250, 480) },
        { "hidden on the left", 973, true, false, R (-250, 0, 250, 480) },
        { "shown on the right", 973, false, true, R (723, 0, 250, 480) },
        { "hidden on the right", 973, false, false, R (973, 0, 250, 480) },
        { "a parent narrower than the panel", 200, true, true, R (0, 0, 200, 480) },
        { "narrower, on the right", 200, false, true, R (0, 0, 200, 480) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginSidePanel::panelBoundsFor (c.parentWidth, 480, 250, c.onLeft, c.shown), c.expected) << c.name;
}

TEST_F (PluginSidePanelTest, OpensOverTheDimmedEditorAndAClickOnTheDimmingClosesIt)
{
    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    auto& panel = *editor->getSidePanel();
    auto* dimming = panel.getDismissComponent();
    ASSERT_NE (dimming, nullptr);
    EXPECT_EQ (dimming->getParentComponent(), editor.get());
    EXPECT_EQ (panel.getBounds(), R (-250, 0, 250, 480)) << "rests outside the left edge";
    EXPECT_TRUE (dimming->getBounds().isEmpty());

    const auto undimmed = editor->createComponentSnapshot (editor->getLocalBounds());
    click (*editor, editor->getToolbar()->getMenuButton().getBounds().getCentre());
    EXPECT_EQ (dimming->getBounds(), R (0, 0, 973, 480)) << "the editor is dimmed at once";
    waitForSlide();
    EXPECT_TRUE (panel.isPanelShowing());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), R (0, 0, 250, 480));
    // Over the dimming, which lies over everything else.
    EXPECT_GT (editor->getIndexOfChildComponent (&panel), editor->getIndexOfChildComponent (dimming));
    EXPECT_EQ (editor->getIndexOfChildComponent (&panel), editor->getNumChildComponents() - 1);

    // The menu's header and list, the close button over the header.
    EXPECT_EQ (panel.getTitleBarComponent()->getBounds(), R (0, 0, 250, 60));
    EXPECT_EQ (panel.getContent()->getBounds(), R (0, 60, 250, 420));
    EXPECT_EQ (panel.getCloseButton().getBounds(), R (218, 6, 26, 26));

    // The dimmed area is painted darker than the editor under it.
    const auto dimmed = editor->createComponentSnapshot (editor->getLocalBounds());
    for (const auto p : { juce::Point<int> (600, 400), juce::Point<int> (500, 15) })
        EXPECT_LT (dimmed.getPixelAt (p.x, p.y).getBrightness(), undimmed.getPixelAt (p.x, p.y).getBrightness() * 0.6f);

    // A click inside the panel (on its header) leaves it open.
    click (*editor, { 120, 30 });
    waitForSlide();
    EXPECT_TRUE (panel.isPanelShowing());

    // A click on the dimmed rest closes it.
    click (*editor, { 600, 300 });
    EXPECT_FALSE (panel.isPanelShowing());
    waitForSlide();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), R (-250, 0, 250, 480));
    EXPECT_TRUE (dimming->getBounds().isEmpty());

    // The close button closes it as well; the editor follows a new size while it is open.
    panel.showPanel (true);
    waitForSlide();
    editor->setSize (1100, 600);
    EXPECT_EQ (panel.getBounds(), R (0, 0, 250, 600));
    EXPECT_EQ (dimming->getBounds(), R (0, 0, 1100, 600));
    click (*editor, panel.getCloseButton().getBounds().getCentre());
    waitForSlide();
    EXPECT_FALSE (panel.isPanelShowing());
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (PluginSidePanelTest, EscapeClosesThePanelAndIsStillPassedOn)
{
    auto editor = openTestEditor (*processor, 973, 480);
    show (*editor);
    auto& panel = *editor->getSidePanel();
    panel.showPanel (true);
    waitForSlide();

    struct Seen : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            escapes += key == juce::KeyPress::escapeKey ? 1 : 0;
            return false;
        }
        int escapes = 0;
    } seen;
    editor->addKeyListener (&seen);

    // The panel took the keyboard focus when it was shown; the window gets the input focus of the
    // display, which is this program's own, so nothing else takes it.
    auto* peer = editor->getPeer();
    peer->grabFocus();
    ASSERT_TRUE (pumpUntil ([&] { return peer->isFocused() && panel.hasKeyboardFocus (true); }, 3000));

    // A request that waits for the display's answer (the frame clock asks whether the window is
    // mapped, the renderer's thread asks for its size) reads the key along with the answer, and
    // the event loop, which waits for the connection to have something to read, never sees it.
    for (const bool readByARoundTrip : { false, true })
    {
        SCOPED_TRACE (readByARoundTrip ? "read by a round trip" : "read by the event loop");
        panel.showPanel (true);
        waitForSlide();
        ASSERT_TRUE (pumpUntil ([&] { return panel.hasKeyboardFocus (true); }, 3000));
        seen.escapes = 0;
        ASSERT_TRUE (xkeys::sendKey (peer->getNativeHandle(), "Escape"));
        if (readByARoundTrip)
            juce::isPeerWindowViewable (*peer);
        EXPECT_TRUE (pumpUntil ([&] { return ! panel.isPanelShowing(); }, 3000));
        EXPECT_GT (seen.escapes, 0) << "the editor sees the key too";
    }
    editor->removeKeyListener (&seen);

    // The key is never reported as handled; Escape with a modifier leaves the panel open.
    panel.showPanel (true);
    waitForSlide();
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    pump (50);
    EXPECT_TRUE (panel.isPanelShowing());
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel.isPanelShowing()) << "posted";
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.isPanelShowing(); }));
}

TEST_F (PluginSidePanelTest, ADragBackByHalfItsWidthClosesIt)
{
    struct Case
    {
        int releaseX;
        int amountMoved;
        bool staysOpen;
    };
    // The drag starts outside the panel and enters it at x = 240; from there on the panel follows
    // the pointer's distance from its right edge (250).
    const Case cases[] { { 126, 124, true }, { 125, 125, false }, { 40, 210, false }, { 249, 1, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.releaseX);
        PanelWindow window;
        window.panel.showPanel (true);
        waitForSlide();
        ASSERT_EQ (window.panel.getBounds(), R (0, 0, 250, 400));

        dragThrough (window, { { 400, 100 }, { 240, 100 }, { c.releaseX, 100 } });
        // Released: the slide moves an image of the panel, the panel itself stays until it ends.
        EXPECT_EQ (window.panel.getX(), -c.amountMoved) << "the panel moved along with the pointer";
        waitForSlide();
        EXPECT_EQ (window.panel.isPanelShowing(), c.staysOpen);
        EXPECT_EQ (window.panel.getX(), c.staysOpen ? 0 : -250);
    }

    // A drag that starts inside the panel does not move it.
    PanelWindow window;
    window.panel.showPanel (true);
    waitForSlide();
    dragThrough (window, { { 200, 100 }, { 40, 100 } });
    waitForSlide();
    EXPECT_TRUE (window.panel.isPanelShowing());
    EXPECT_EQ (window.panel.getX(), 0);
}

TEST_F (PluginSidePanelTest, InANarrowParentTheShownPanelIsAsWideAsTheParent)
{
    PanelWindow window (200, 300);
    window.panel.showPanel (true);
    waitForSlide();
    EXPECT_EQ (window.panel.getBounds(), R (0, 0, 200, 300));
    // Inside the panel's default shadow of 15 pixels.
    EXPECT_EQ (window.panel.getCloseButton().getBounds(), R (157, 2, 26, 26));
}
