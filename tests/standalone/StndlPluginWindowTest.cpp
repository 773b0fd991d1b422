/*
 * Tests the standalone frame window in two parts. First come its two pure helpers: one places a
 * stored position on the known display areas, with and without a window manager's frame, and the
 * other finds the scale at which an editor's smallest size fits a room. Then, on a real X display,
 * a fixture builds whole windows. Each windowed test reaches the client and editor by dynamic
 * casts and pumps the message loop between actions. Muting, the settings dialog, size limits,
 * dense-screen scaling, position storage, mapping and the device notice are checked this way, some
 * through Xlib queries on a second connection.
 */
#include "StandaloneTestSupport.h"

#include "cmn/editor/PluginEditor.h"
#include "cmn/standalone/StndlPluginClientWnd.h"
#include "cmn/standalone/StndlPluginFrameWnd.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using cmn::StndlPluginFrameWnd;
using namespace standalone_test;

// Declared here so that the product's own processor can be handed to the holder's factory in the
// tests of the product's editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (StndlPluginFrameWnd, AStoredPositionIsKeptOnADisplayAndAMissingOneCentresTheWindow)
{
    using R = juce::Rectangle<int>;
    // One placement: the stored x and y, the display areas known, and the content bounds expected
    // for a 640 x 480 window.
    struct Case
    {
        const char* what;
        int x, y;
        juce::Array<R> areas;
        R expected;
    };
    // A work area that leaves 40 pixels off the bottom of a 1920 x 1080 screen, so bottom clamping
    // ends at 1040 - 480 = 560.
    const R single (0, 0, 1920, 1040);
    // Two-display layouts: left lies wholly at negative x and above wholly at negative y, so a
    // negative coordinate alone must not count as off screen.
    const R main (0, 0, 1920, 1080), left (-1280, 0, 1280, 1024), above (0, -900, 1600, 900);
    // Going by these cases, only the exact value -100 counts as missing and centres the window, at
    // (1920 - 640) / 2 = 640 and (1040 - 480) / 2 = 280; -700 and -99 are clamped instead. Over
    // two displays the one holding most of the window wins: at -99 it covers 541 pixels of main
    // and 99 of left, so it lands at x 0. Huge values must clamp without overflow, to 1280, 560.
    const Case cases[] = {
        { "off the right edge", 5000, 20, { single }, { 1280, 20, 640, 480 } },
        { "off the bottom edge", 100, 2000, { single }, { 100, 560, 640, 480 } },
        { "left of and above the area", -700, -50, { single }, { 0, 0, 640, 480 } },
        { "inside", 300, 200, { single }, { 300, 200, 640, 480 } },
        { "x missing", -100, 20, { single }, { 640, 280, 640, 480 } },
        { "y missing", 20, -100, { single }, { 640, 280, 640, 480 } },
        { "on a display left of the main one", -1000, 100, { main, left }, { -1000, 100, 640, 480 } },
        { "partly off a left display", -1500, 700, { main, left }, { -1280, 544, 640, 480 } },
        { "mostly on the main display", -100 + 1, 50, { main, left }, { 0, 50, 640, 480 } },
        { "beyond the left display", -9000, 100, { main, left }, { -1280, 100, 640, 480 } },
        { "on a display above", 500, -800, { main, above }, { 500, -800, 640, 480 } },
        { "a value from a damaged file", 2147483600, 2147483600, { single }, { 1280, 560, 640, 480 } },
        { "no display known", 300, 200, {}, { 0, 0, 640, 480 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StndlPluginFrameWnd::getRestoredBounds (c.x, c.y, 640, 480, c.areas), c.expected) << c.what;

    // With the window manager's frame known, the frame stays inside, title bar included: the
    // content's position is the frame's plus the border.
    const juce::BorderSize<int> frame (24, 2, 2, 2);
    // The border is 24 above and 2 elsewhere, so the frame is 644 x 506. Off the right and bottom
    // the frame ends at 1920 and 1040, which puts the content at 1920 - 644 + 2 = 1278 and 1040 -
    // 506 + 24 = 558.
    const Case framed[] = {
        { "off the top edge", 300, -600, { single }, { 300, 24, 640, 480 } },
        { "off the right and bottom edges", 5000, 2000, { single }, { 1278, 558, 640, 480 } },
        { "at the area's top left", 0, 0, { single }, { 2, 24, 640, 480 } },
        { "inside", 300, 200, { single }, { 300, 200, 640, 480 } },
        { "above a work area that begins lower", 300, 10, { R (0, 30, 1920, 1010) }, { 300, 54, 640, 480 } },
    };
    for (const auto& c : framed)
        EXPECT_EQ (StndlPluginFrameWnd::getRestoredBounds (c.x, c.y, 640, 480, c.areas, frame), c.expected) << c.what;

    // A window larger than the area keeps its size at the area's top-left corner.
    EXPECT_EQ (StndlPluginFrameWnd::getRestoredBounds (50, 50, 2500, 1200, { single }), R (0, 0, 2500, 1200));
}

TEST (StndlPluginFrameWnd, TheEditorIsScaledDownOnlyWhereItsSmallestSizeDoesNotFit)
{
    using R = juce::Rectangle<int>;
    // The smallest editor size used here. On 1014 x 542 the height binds: 542 / 600 is about
    // 0.903, against 1014 / 973, about 1.042, so the scale falls below 1.
    const juce::Point<int> smallest (973, 600);
    struct Case
    {
        const char* what;
        R room;
    };
    const Case cases[] = {
        { "a full HD screen's work area less the frame", R (0, 0, 1910, 1022) },
        { "exactly the smallest size", R (0, 0, 973, 600) },
        { "a 1024 x 600 screen with a task bar", R (0, 0, 1014, 542) },
        { "a full HD screen at scale 2", R (0, 0, 954, 510) },
        { "a narrow screen", R (0, 0, 800, 1000) },
    };
    for (const auto& c : cases)
    {
        const auto scale = StndlPluginFrameWnd::getScaleToFit (smallest, c.room);
        // Rounds the scaled size as a window would, so a scale is judged by the whole pixels it
        // yields rather than by the exact product.
        const auto fits = [&c, smallest] (float s) {
            return juce::roundToInt ((float) smallest.x * s) <= c.room.getWidth()
                && juce::roundToInt ((float) smallest.y * s) <= c.room.getHeight();
        };
        // Never larger than the editor is drawn anyway; where it fits, as it is.
        EXPECT_LE (scale, 1.0f) << c.what;
        EXPECT_TRUE (fits (scale)) << c.what << ": " << scale;
        // Growing a scale below 1 by half a percent must already overflow the room, which rules
        // out a scale picked needlessly small.
        if (scale < 1.0f)
            EXPECT_FALSE (fits (scale * 1.005f)) << c.what << ": " << scale << " is not the largest";
        else
            EXPECT_TRUE (fits (1.0f)) << c.what;
    }
    // With no screen known the editor keeps its size.
    EXPECT_EQ (StndlPluginFrameWnd::getScaleToFit (smallest, {}), 1.0f);
}

namespace
{
// Fixture for tests on a real X display, skipped where none is open. Each test gets fresh
// settings, which the window reads its stored position from and writes it back to.
struct StndlPluginWindow : ::testing::Test
{
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    // Builds the window over the fixture's settings with no extra inputs or outputs. Pumping once
    // lets the messages queued by construction and showing run before the test looks.
    std::unique_ptr<StndlPluginFrameWnd> makeWindow (bool show = true)
    {
        auto window = std::make_unique<StndlPluginFrameWnd> ("Test", juce::Colours::black, &settings, juce::String(),
                                                             juce::Array<cmn::StndlPluginHolder::PluginInOuts>());
        window->setVisible (show);
        pump();
        return window;
    }

    // A reference dynamic_cast throws std::bad_cast when the content is some other component,
    // which fails the test instead of dereferencing null.
    static cmn::StndlPluginClientWnd& clientOf (StndlPluginFrameWnd& window)
    {
        return dynamic_cast<cmn::StndlPluginClientWnd&> (*window.getContentComponent());
    }

    RecordingProcessorScope scope;
    // The window reads posX and posY from here when made and writes them back when destroyed.
    juce::PropertySet settings;
};
} // namespace

TEST_F (StndlPluginWindow, TheEditorShowsMutingAtOnceAndFindsTheWindowAsItsHost)
{
    auto window = makeWindow();
    auto& client = clientOf (*window);
    auto* editor = dynamic_cast<TestEditor*> (client.getEditor());
    ASSERT_NE (editor, nullptr);
    // The client's editor must be the same instance the processor reports as active, not a second
    // one.
    EXPECT_EQ (editor, window->getPluginHolder()->processor->getActiveEditor());

    EXPECT_EQ (cmn::StandaloneHost::find (*editor), &client);
    EXPECT_TRUE (editor->mutedShown);
    EXPECT_TRUE (client.isInputMuted());

    // Flipping the holder's value alone must reach both editor and client; the pumps give the
    // change time to arrive through the message loop.
    window->getPluginHolder()->shouldMuteInput = false;
    pump (20);
    EXPECT_FALSE (editor->mutedShown);
    EXPECT_FALSE (client.isInputMuted());

    // The editor's way to the dialog, then the sign's way back to the muting switch.
    cmn::StandaloneHost::find (*editor)->showAudioSettings (*editor);
    pump();
    // Exactly one modal component, the settings dialog, which opens inside the editor rather than
    // as a window of its own.
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    EXPECT_EQ (dialog->getParentComponent(), editor);
    EXPECT_EQ (dialog->getName(), "Audio setup");
    // Closing the dialog before the next step keeps it out of later modal counts.
    dialog->exitModalState (0);
    pump();

    window->getPluginHolder()->shouldMuteInput = true;
    pump (20);
    EXPECT_TRUE (editor->mutedShown);
}

TEST_F (StndlPluginWindow, TheProductsEditorShowsMutingOnItsToolbarAndOpensTheAudioSettings)
{
    // The product's processor replaces the test one, so the window carries the real editor with
    // its toolbar and menu.
    cmn::StndlPluginHolder::setProcessorFactory ([] { return createPluginFilter(); });
    auto window = makeWindow();
    auto* editor = dynamic_cast<cmn::PluginEditor*> (clientOf (*window).getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isStandalone());
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_EQ (editor->getNumRows(), 6) << "the menu offers the audio settings and quitting";

    auto openDialog = [] { return juce::ModalComponentManager::getInstance()->getModalComponent (0); };
    auto& muted = editor->getToolbar()->getInputMutedButton();
    // The button shows only while input is muted, and clicking it is the user's way to the audio
    // settings.
    EXPECT_TRUE (muted.isVisible()) << "a first start mutes the input";
    muted.triggerClick();
    pump();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio setup");
    EXPECT_EQ (dialog->getParentComponent(), editor);
    dialog->exitModalState (0);
    pump();

    window->getPluginHolder()->shouldMuteInput = false;
    pump (20);
    EXPECT_FALSE (muted.isVisible());

    // The first menu item must open the same dialog as the toolbar button.
    editor->getMainMenuItems().front().action();
    pump();
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio setup");
    dialog->exitModalState (0);
    pump();
}

TEST_F (StndlPluginWindow, AnEditorWithoutTheMutingSignIsUnmutedInsteadOfShowingTheDialog)
{
    cmn::StndlPluginHolder::setProcessorFactory ([] {
        // A processor whose editor is JUCE's generic one, which has nothing to show muting on.
        struct PlainEditorProcessor : RecordingProcessor
        {
            juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
        };
        return new PlainEditorProcessor();
    });
    auto window = makeWindow();
    clientOf (*window).showAudioSettings();
    pump();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // With no muting sign to point at, the request to open the settings clears the muting instead.
    EXPECT_FALSE ((bool) window->getPluginHolder()->shouldMuteInput.getValue());
}

TEST_F (StndlPluginWindow, TheWindowFollowsTheEditorsSizeAndLimits)
{
    // Sets the editor's minimum; the window's limits are this size plus the window's border on
    // each axis.
    RecordingProcessor::editorMinimum = { 1024, 600 };
    auto window = makeWindow();
    auto& editor = *clientOf (*window).getEditor();
    const auto border = window->getContentComponentBorder();

    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1024 + border.getLeftAndRight());
    EXPECT_EQ (limits->getMinimumHeight(), 600 + border.getTopAndBottom());
    EXPECT_EQ (limits->getMaximumWidth(), 4000 + border.getLeftAndRight());
    EXPECT_TRUE (window->isResizable());

    // The window manager is offered the limits, and keeps them after JUCE's own moves and resizes
    // (its first paint moves the window once more), which offer only the position and size.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // Polls the window manager hints up to 201 times, pumping between tries, because the hints
    // arrive only after messages run and a later move must not replace them. On a timeout it
    // reports what was last read.
    const auto offered = [&] (int minWidth, int minHeight) {
        XSizeHints hints {};
        long supplied = 0;
        for (int waited = 0; waited <= 10000; waited += 50, pump())
            if (XGetWMNormalHints (display, (Window) window->getPeer()->getNativeHandle(), &hints, &supplied) != 0
                && (hints.flags & PMinSize) != 0 && hints.min_width == minWidth
                && hints.min_height == minHeight)
                return true;
        ADD_FAILURE() << std::hex << "flags 0x" << hints.flags << std::dec << ", smallest " << hints.min_width << " x "
                      << hints.min_height;
        return false;
    };
    EXPECT_TRUE (offered (1024, 600));

    // The window resizes around the editor, and the offered minimum stays at the editor's minimum
    // of 1024 x 600, not at the new size.
    editor.setSize (1200, 700);
    pump();
    EXPECT_EQ (window->getWidth(), 1200 + border.getLeftAndRight());
    EXPECT_EQ (window->getHeight(), 700 + border.getTopAndBottom());
    EXPECT_TRUE (offered (1024, 600));
    XCloseDisplay (display);
}

TEST_F (StndlPluginWindow, OnAScreenTooSmallForTheEditorTheWholeWindowFitsAtTheLargestScaleThatDoes)
{
    RecordingProcessor::editorMinimum = { 973, 600 };
    // A dense screen, drawn at twice the size: 1920 x 1080 pixels hold 960 x 540 logical ones.
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    // A shared_ptr holding null still calls its deleter when destroyed, so the scale returns to 1
    // even if an ASSERT ends the test early. Later tests then see an unscaled desktop.
    const auto resetScale = std::shared_ptr<void> (nullptr, [] (void*) { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); });
    auto window = makeWindow();
    auto& client = clientOf (*window);
    auto& editor = *client.getEditor();
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto border = window->getContentComponentBorder();

    // The whole window on the screen, the editor at the scale at which its smallest size just fits.
    EXPECT_TRUE (area.contains (window->getBounds())) << window->getBounds().toString() << " in " << area.toString();
    // The editor keeps its own size of 973 x 600 and is drawn smaller; only the client takes the
    // scaled size.
    const auto scale = client.getEditorScale();
    EXPECT_LT (scale, 1.0f);
    EXPECT_EQ (editor.getWidth(), 973);
    EXPECT_EQ (editor.getHeight(), 600);
    // Height binds here: the scaled editor height plus the border fills the work area's height
    // exactly.
    EXPECT_EQ (juce::roundToInt (600.0f * scale) + border.getTopAndBottom(), area.getHeight());
    EXPECT_EQ (client.getWidth(), juce::roundToInt (973.0f * scale));
    // Nor can the window be made smaller than the editor at that scale.
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), juce::roundToInt (973.0f * scale) + border.getLeftAndRight());
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), juce::roundToInt (600.0f * scale) + border.getTopAndBottom());

    // Resized by the user, the editor takes the room at its scale, and keeps it (no pixel of growth
    // from rounding back and forth).
    window->setSize (window->getWidth() + 101, window->getHeight() + 37);
    pump();
    const auto settled = window->getBounds();
    EXPECT_EQ (juce::roundToInt ((float) editor.getWidth() * scale), client.getWidth());
    EXPECT_EQ (juce::roundToInt ((float) editor.getHeight() * scale), client.getHeight());
    // Many more pumps must leave the bounds alone; a rounding loop would keep changing them.
    pump (200);
    EXPECT_EQ (window->getBounds(), settled);
}

TEST_F (StndlPluginWindow, ThePositionIsRestoredKeptOnScreenAndStoredWhenTheWindowCloses)
{
    // posX 50000 lies far right of any display, so the window is clamped to its display's right
    // edge while y 30 is kept.
    settings.setValue ("posX", 50000);
    settings.setValue ("posY", 30);
    auto window = makeWindow();
    // The display that holds the window after clamping gives the edge it must touch.
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getBounds())->userArea;
    EXPECT_EQ (window->getRight(), area.getRight());
    EXPECT_EQ (window->getY(), 30);

    window->setTopLeftPosition (120, 90);
    pump();
    // Destroying the window is what writes its last position into the settings.
    window = nullptr;
    EXPECT_EQ (settings.getIntValue ("posX"), 120);
    EXPECT_EQ (settings.getIntValue ("posY"), 90);
}

TEST_F (StndlPluginWindow, StaysOffTheScreenUntilItIsShown)
{
    // Set up on the desktop, the window would be shown at the screen's corner and then replaced.
    auto window = makeWindow (false);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto mapState = [&] {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, (Window) peer->getNativeHandle(), &attributes);
        return attributes.map_state;
    };
    EXPECT_EQ (mapState(), IsUnmapped);
    window->setVisible (true);
    pump();
    // Showing reuses the peer made while hidden rather than replacing it.
    EXPECT_EQ (window->getPeer(), peer);
    EXPECT_EQ (mapState(), IsViewable);
    XCloseDisplay (display);
}

TEST_F (StndlPluginWindow, TheEditorSaysWhileNoAudioDeviceRuns)
{
    auto window = makeWindow();
    auto& holder = *window->getPluginHolder();
    auto* editor = dynamic_cast<TestEditor*> (clientOf (*window).getEditor());
    ASSERT_NE (editor, nullptr);
    holder.deviceManager.closeAudioDevice();
    // The change message lets listeners of the device manager learn of the close.
    holder.deviceManager.sendChangeMessage();
    EXPECT_TRUE (waitFor ([&] { return editor->deviceNotice.startsWith ("No audio device is open."); }))
        << editor->deviceNotice;

    auto* device = openTestDevice (holder);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (waitFor ([&] { return editor->deviceNotice.isEmpty(); })) << editor->deviceNotice;

    {
        // The test expects the notice while this object lives, and expects it to clear once the
        // scope ends.
        const DevicesAway away (*device);
        EXPECT_TRUE (waitFor ([&] { return editor->deviceNotice.contains ("the device stopped"); }))
            << editor->deviceNotice;
    }
    EXPECT_TRUE (waitFor ([&] { return editor->deviceNotice.isEmpty(); })) << editor->deviceNotice;
}

TEST_F (StndlPluginWindow, TheProductsEditorShowsTheDeviceNoticeInAStripAboveItsBars)
{
    cmn::StndlPluginHolder::setProcessorFactory ([] { return createPluginFilter(); });
    auto window = makeWindow();
    auto& holder = *window->getPluginHolder();
    auto* editor = dynamic_cast<cmn::PluginEditor*> (clientOf (*window).getEditor());
    ASSERT_NE (editor, nullptr);
    auto* device = openTestDevice (holder);
    ASSERT_NE (device, nullptr);
    auto& notice = editor->getAudioDeviceNotice();
    // While a device runs the notice is hidden, so the content reaches down to the lowest bar.
    ASSERT_TRUE (waitFor ([&] { return ! notice.isVisible(); }));
    auto* content = editor->getContentPanel();
    const auto contentBottom = content->getBottom();
    // Whatever bar sits lowest above the status bar.
    const auto barsTop = editor->getPromoBar() != nullptr ? editor->getPromoBar()->getY() : editor->getStatusBar()->getY();
    EXPECT_EQ (contentBottom, barsTop);

    {
        const DevicesAway away (*device);
        ASSERT_TRUE (waitFor ([&] { return notice.isShowing(); }));
        EXPECT_TRUE (notice.getText().startsWith ("No audio device is open")) << notice.getText();
        EXPECT_EQ (notice.getBottom(), barsTop);
        EXPECT_EQ (notice.getX(), 0);
        EXPECT_EQ (notice.getWidth(), editor->getWidth());
        EXPECT_GT (notice.getHeight(), 20);
        // The strip takes its room from the content, whose bottom moves up to the strip's top and
        // returns afterwards to where it was.
        EXPECT_EQ (content->getBottom(), notice.getY());
        // Legible in the strip: the whole text fits at the label's font.
        const auto font = notice.getLookAndFeel().getLabelFont (notice);
        EXPECT_LE (font.getStringWidthFloat (notice.getText()), (float) notice.getWidth() - 10.0f);
    }
    EXPECT_TRUE (waitFor ([&] { return ! notice.isVisible(); }));
    EXPECT_EQ (content->getBottom(), contentBottom);
}
