// The notices, the about box, the offer, the download's progress and its result, as the user
// meets them: real windows on the X display (Xvfb in CI). Set FATHOMRIG_SHOTS_DIR to also get
// pictures of each at scale 1 and 2.
#include "OnlineTestSupport.h"
#include "platform/RecordingOpener.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/online/PluginAboutBox.h"
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/online/PluginLatestVersionDownloader.h"
#include "cmn/online/PluginLatestVersionUserDialog.h"
#include "cmn/online/VersionIsAppOfDateDialog.h"

#include <gtest/gtest.h>

using cmn::PluginLatestVersionChecker;
using online_test::pump;

namespace
{
// The id handed to createForApp and showResult; the notice texts and the request path
// "/updates/Korvane-Fathomrig.json" that the tests expect carry the same name.
constexpr const char* appId = "Korvane-Fathomrig";

void saveShots (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {});
    if (folder.isEmpty())
        return;
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The snapshot covers the component's own bounds at the given scale, so a 400 by 380 box
        // gives a 400 by 380 image at 1 and 800 by 760 at 2.
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        const auto file = juce::File (folder).getChildFile (name + "@" + juce::String ((int) scale) + "x.png");
        // FileOutputStream writes at the end of an existing file, so without this delete a second
        // run would append a new PNG after the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

/** Stands in for the editor: a window on the desktop that is the checker's listener and does
    what the editor does with a finished check. */
struct Editor : juce::Component,
                PluginLatestVersionChecker::Listener
{
    // Sets the plugin look and feel as the process-wide default before any dialog is made, so
    // every window created later in the test is drawn with it; the window is a real desktop peer,
    // so tests that build an Editor skip when there is no display.
    Editor()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (cmn::PluginLookAndFeel::getInstance());
        // The default size; one test shrinks it to 973 by 406 to try the smallest editor.
        setSize (1000, 640);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    // Fills the whole window so the snapshots show the editor's background rather than whatever
    // the display had there.
    void paint (juce::Graphics& g) override { g.fillAll (cmn::PluginLookAndFeel::getInstance()->windowColour); }
    // The count goes up before showResult so a test waiting on checksFinished also sees the result
    // dialog that showResult adds as a child of this window.
    void versionCheckFinished (PluginLatestVersionChecker& checker) override
    {
        ++checksFinished;
        checker.showResult (*this, appId);
    }

    // Returns the first direct child that is a FullClientDialog, or nullptr when none is open;
    // tests poll it to see a notice appear and to see it close.
    cmn::FullClientDialog* findDialog() const
    {
        for (auto* child : getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                return dialog;
        return nullptr;
    }

    // Tests take its value before starting a check and wait for exactly one more, so a check that
    // reports twice or not at all shows up as a failure.
    int checksFinished = 0;
};

// Returns the first visible desktop window of the given type, searched from the highest index
// down; hidden windows still listed on the desktop are skipped, and nullptr means none is showing.
template <typename WindowType>
WindowType* findWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Counts from getNumComponents() - 1 down to 0; with no desktop components the body never
    // runs.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

// Only checks that DISPLAY is set and not empty; the tests that open windows skip on that alone.
bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

//==============================================================================
TEST (VersionIsAppOfDateDialog, LaysOutItsIconTextAndButton)
{
    cmn::VersionIsAppOfDateDialog notice ("The current version of \"Korvane-Fathomrig\" is up to date.");
    // The notice's own fixed size; every area below is checked against this 500 by 200.
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    EXPECT_EQ (notice.okButton.getBounds(), juce::Rectangle<int> (182, 166, 129, 24));
    EXPECT_EQ (notice.okButton.getButtonText(), "Ok");
    EXPECT_EQ (notice.getIconArea(), juce::Rectangle<int> (33, 33, 94, 94));
    EXPECT_EQ (notice.getTextArea(), juce::Rectangle<int> (150, 30, 340, 100));
    // Shrunk far below its margins, the icon and text areas come out empty rather than with
    // negative sizes.
    notice.setSize (30, 30);
    EXPECT_TRUE (notice.getIconArea().isEmpty() && notice.getTextArea().isEmpty());
}

TEST (VersionIsAppOfDateDialog, KeepsTheProductsNameWholeWhenItWraps)
{
    const juce::String message ("The current version of \"Korvane-Fathomrig\" is up to date.");
    // nameStart is where "Korvane" begins and nameEnd where the last word of the name begins; a
    // line holding one of these indices but not the other would have split the name across lines.
    const auto nameStart = message.indexOf ("Korvane"), nameEnd = message.indexOf ("Fathomrig\"");
    int wrapped = 0;
    // Tries widths 200, 205, ..., 475: 56 layouts in all.
    for (float width = 200.0f; width < 480.0f; width += 5.0f)
    {
        const auto layout = cmn::VersionIsAppOfDateDialog::layoutMessage (message, width);
        wrapped += layout.getNumLines() > 1 ? 1 : 0;
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto range = layout.getLine (i).stringRange;
            // stringRange is half-open, so a line holds an index only when start <= index < end;
            // both results must agree for every line.
            EXPECT_EQ (range.contains (nameStart), range.contains (nameEnd)) << width << ": line " << i;
        }
    }
    // At least 11 of the 56 widths must wrap, so the name check runs on many layouts with more
    // than one line and not only on single lines.
    EXPECT_GT (wrapped, 10);

    // In the notice's own text area the last line is not a phrase left alone.
    const cmn::VersionIsAppOfDateDialog notice (message);
    const auto layout = cmn::VersionIsAppOfDateDialog::layoutMessage (message, (float) notice.getTextArea().getWidth());
    // The last line of the layout at the notice's own text width must hold the whole phrase "is up
    // to date.", not a word of it.
    const auto last = layout.getLine (layout.getNumLines() - 1).stringRange;
    EXPECT_TRUE (message.substring (last.getStart(), last.getEnd()).contains ("is up to date."));
}

TEST (PluginAboutBox, PlacesItsRowsWithAndWithoutALogo)
{
    using Layout = cmn::PluginAboutBox::Layout;
    // Compares every rectangle and font height of a layout; the last case below expects the title
    // and version fonts at 0.75 of their full size (28 to 21, 21 to 15.75) and the notice font at
    // 0 when the box is only 100 high.
    const auto check = [] (const Layout& l, juce::Rectangle<int> logo, juce::Rectangle<int> title, juce::Rectangle<int> version,
                           juce::Rectangle<int> notice, float titleFont, float versionFont, float noticeFont)
    {
        EXPECT_EQ (l.logo, logo);
        EXPECT_EQ (l.title, title);
        EXPECT_EQ (l.version, version);
        EXPECT_EQ (l.notice, notice);
        EXPECT_FLOAT_EQ (l.titleFontHeight, titleFont);
        EXPECT_FLOAT_EQ (l.versionFontHeight, versionFont);
        EXPECT_FLOAT_EQ (l.noticeFontHeight, noticeFont);
    };
    // Full size with a logo: the logo fills 20 to 140, the title starts 10 below it at 150 and
    // ends at 230, the version follows at once to 265, and the notice starts 20 lower at 285.
    check (cmn::PluginAboutBox::getLayout (400, 380, true), { 140, 20, 120, 120 }, { 20, 150, 360, 80 }, { 20, 230, 360, 35 },
           { 20, 285, 360, 24 }, 28.0f, 21.0f, 18.0f);
    // Without the logo every row moves up by 130 (150 to 20, 230 to 100, 285 to 155); in the
    // 322-high case that follows, the logo shrinks to 73 and is centred at (400 - 73) / 2, rounded
    // down to 163, and the title starts at 20 + 73 + 10 = 103.
    check (cmn::PluginAboutBox::getLayout (400, 380, false), {}, { 20, 20, 360, 80 }, { 20, 100, 360, 35 },
           { 20, 155, 360, 24 }, 28.0f, 21.0f, 18.0f);
    // Lower, as a small editor fits it: the logo gives way, the rows and the link keep their places below it.
    check (cmn::PluginAboutBox::getLayout (400, 322, true), { 163, 20, 73, 73 }, { 20, 103, 360, 80 }, { 20, 183, 360, 35 },
           { 20, 238, 360, 24 }, 28.0f, 21.0f, 18.0f);
    // Too low for everything: no logo, and the rows shrink to nothing from the bottom up.
    check (cmn::PluginAboutBox::getLayout (200, 100, true), {}, { 20, 20, 160, 60 }, { 20, 80, 160, 0 },
           { 20, 80, 160, 0 }, 21.0f, 15.75f, 0.0f);

    // Constructed with 2 the box has a valid logo and with 0 none, as the next two checks require.
    cmn::PluginAboutBox withLogo (2), withoutLogo (0);
    EXPECT_TRUE (withLogo.logo.isValid());
    EXPECT_FALSE (withoutLogo.logo.isValid());
    EXPECT_TRUE (withLogo.isOpaque());
    EXPECT_EQ (withLogo.getBounds(), juce::Rectangle<int> (0, 0, 400, 380));
    auto& link = withLogo.otherSoftwareLink;
    // The link sits below the notice row, which ends at 309, and its bottom at 350 stays inside
    // the box's 380.
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (20, 320, 360, 30));
    EXPECT_EQ (link.getButtonText(), "Other software from Korvane");
    EXPECT_EQ (link.getTooltip(), "");
    EXPECT_EQ (link.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xff4b7fac));
}

TEST (PluginAboutBox, FitsTheSmallestEditorWithEveryRowInReach)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    Editor editor;
    // Resized before show so the about box is placed for this small editor from the start.
    editor.setSize (973, 406);
    cmn::PluginAboutBox::show (editor, 2);
    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    auto* box = dynamic_cast<cmn::PluginAboutBox*> (dialog->getContent());
    ASSERT_NE (box, nullptr);
    // Gives the message loop time to lay out and paint the dialog before the snapshot is taken.
    pump (100);
    saveShots (editor, "about-smallest");

    // The box plus the dialog's title bar above it, widened by 5 pixels on each side for the
    // frame; all of it must lie inside the editor so nothing of the dialog is out of reach.
    const auto frame = box->getBounds().withTop (box->getY() - dialog->getTitleBarHeight()).expanded (5);
    EXPECT_TRUE (editor.getLocalBounds().contains (frame)) << frame.toString();
    // Recomputes the layout at the size the box actually got: the logo must stay over 40 high, the
    // title keeps its full 28, and the notice row and the link must both fit above the box's
    // bottom.
    const auto layout = cmn::PluginAboutBox::getLayout (box->getWidth(), box->getHeight(), true);
    EXPECT_GT (layout.logo.getHeight(), 40);
    EXPECT_EQ (layout.titleFontHeight, 28.0f);
    EXPECT_LE (layout.notice.getBottom(), box->otherSoftwareLink.getY());
    EXPECT_LE (box->otherSoftwareLink.getBottom(), box->getHeight());
}

TEST (PluginAboutBox, OpensTheMakersSiteThroughTheDesktopOpenerAndStaysOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Answers "site" to any path; the test only checks what is handed to the opener.
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("site"); });
    auto config = online_test::configFor (server);
    // The address carries shell command substitution in both the $(...) and the backquote form,
    // with ${IFS} for a space, and an & in the query; if any shell ever evaluated it, a file
    // fr-about-marker would appear in the working directory.
    config.makerSite = server.url ("/maker/$(touch${IFS}fr-about-marker)/`touch${IFS}fr-about-marker`?a=1&b=2");
    const online_test::ScopedOnlineSettings settings (config);

    // Removed first so a marker left in the working directory cannot be mistaken for one made by
    // this test.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("fr-about-marker");
    marker.deleteFile();
    Editor editor;
    cmn::PluginAboutBox::show (editor, 2);
    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "About");
    auto* box = dynamic_cast<cmn::PluginAboutBox*> (dialog->getContent());
    ASSERT_NE (box, nullptr);
    pump (100);
    saveShots (editor, "about");

    // Made before the click; waitForArguments then returns what the link passed to the desktop
    // opener, which must be the whole address as one argument, unchanged.
    RecordingOpener opener;
    box->otherSoftwareLink.triggerClick();
    pump (100);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (config.makerSite));
    // Clicking the link leaves the about dialog open on the editor.
    EXPECT_EQ (editor.findDialog(), dialog);
    EXPECT_FALSE (marker.exists());
}

//==============================================================================
namespace
{
// Builds the update server's JSON reply: an object whose "Linux" member holds version, notes, url,
// size (as a string) and, only when one is given, signature; an empty signature leaves the member
// out, which the unverified download case relies on.
juce::String linuxEntry (const juce::String& version, const juce::String& url, juce::int64 size, const juce::String& signature)
{
    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", version);
    entry->setProperty ("notes", "- Deeper low end on the Drive control.\n- Faster preset loading.\n- Fixes a rare click when bypassing.");
    entry->setProperty ("url", url);
    entry->setProperty ("size", juce::String (size));
    if (signature.isNotEmpty())
        entry->setProperty ("signature", signature);
    auto reply = std::make_unique<juce::DynamicObject>();
    // The var built from the raw pointer takes reference-counted ownership of the object, so
    // releasing the unique_ptr here does not leak it.
    reply->setProperty ("Linux", entry.release());
    return juce::JSON::toString (reply.release());
}

// The tests use it as a probe site that never answers; with only such sites the check ends as
// noInternet.
const juce::String closedSite ("http://127.0.0.1:9/");

// Collects the texts of the TextButtons directly under the component, in child order, so a test
// can check exactly which choices a result box offers.
juce::StringArray buttonTexts (const juce::Component& parent)
{
    juce::StringArray texts;
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

/** The result box that follows the progress window. */
juce::AlertWindow* findResultBox (cmn::PluginLatestVersionDownloader* downloader)
{
    // Returns the topmost visible AlertWindow unless it is the downloader's own progress window,
    // so it stays nullptr while only progress shows; with a null downloader any visible
    // AlertWindow counts.
    auto* box = findWindow<juce::AlertWindow>();
    return box != nullptr && (downloader == nullptr || box != downloader->getAlertWindow()) ? box : nullptr;
}
} // namespace

TEST (UpdateCommand, WithoutInternetShowsTheNoticeAndNeverAsksTheServer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Offers 2.0.0, so a request reaching this server would have led to an offer, and the empty
    // request list below proves it was never asked.
    LoopbackHttpServer updates ([] (const juce::String&) { return LoopbackHttpServer::text (linuxEntry ("2.0.0", "u", 1, {})); });
    auto config = online_test::configFor (updates);
    // All four probe sites fail, which is what makes the outcome noInternet.
    config.probeSites = { closedSite, closedSite, closedSite, closedSite };
    const online_test::ScopedOnlineSettings settings (config);
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    Editor editor;
    // The editor serves as both arguments: the dialog appears on it and it receives
    // versionCheckFinished.
    checker->checkForLatestUpdate (editor, editor);

    ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() != nullptr; }));
    auto* dialog = editor.findDialog();
    EXPECT_EQ (dialog->getName(), "Latest Version Checker");
    auto* notice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (dialog->getContent());
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (notice->message.startsWith ("No internet sites seem to be accessible from your computer."));
    EXPECT_EQ (checker->outcome, PluginLatestVersionChecker::Outcome::noInternet);
    // Exactly one finished check, with the notice shown and the checker idle again.
    EXPECT_EQ (editor.checksFinished, 1);
    EXPECT_FALSE (checker->isBusy());
    // The check is over: the update server was never asked.
    EXPECT_EQ (updates.getRequestedPaths().size(), 0);
    pump (200);
    saveShots (editor, "notice-no-internet");

    // OK closes the notice; the wait shows it leaves the editor's children.
    notice->okButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
}

TEST (UpdateCommand, ChecksAfterTheFourthSiteAnswersAndNeverRunsTwoChecksAtOnce)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // The only probe site that answers, placed fourth in the list below.
    LoopbackHttpServer probe ([] (const juce::String&) { return LoopbackHttpServer::text ("home"); });
    juce::WaitableEvent release;
    // Held without ever looking stalled, so the request waits for the test and for nothing else.
    LoopbackHttpServer updates ([&] (const juce::String&)
                                {
                                    // The download address is never fetched: version 1.4.0 ends in
                                    // the up-to-date notice.
                                    auto reply = LoopbackHttpServer::text (linuxEntry ("1.4.0", "https://k.example/F.deb", 1, {}));
                                    // The head is held until release is signalled, with filler
                                    // header lines sent meanwhile, so the checker's request stays
                                    // open for as long as the test needs.
                                    reply.stallHead = true;
                                    reply.hold = &release;
                                    return reply;
                                });
    auto config = online_test::configFor (updates);
    // The first three probes fail, so the check reaches the update server only after the fourth
    // probe has answered.
    config.probeSites = { closedSite, closedSite, closedSite, probe.url ("/") };
    const online_test::ScopedOnlineSettings settings (config);
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    // Ten minutes, so the check's own limit cannot end the held request while the test is still
    // working.
    checker->checkTimeLimitMs = 10 * 60 * 1000;
    Editor editor;

    checker->checkForLatestUpdate (editor, editor);
    // Once the update server has logged a request, the first check is in progress and held there.
    ASSERT_TRUE (waitUntil ([&] { return updates.getRequestedPaths().size() == 1; }));
    EXPECT_EQ (probe.getRequestedPaths().size(), 1);
    // A second command while the first check is busy; the busy notice is then tracked through a
    // SafePointer, which reads null once the dialog is deleted instead of dangling.
    checker->checkForLatestUpdate (editor, editor);
    // The second command is answered at once: the first check still runs.
    juce::Component::SafePointer<cmn::FullClientDialog> busyDialog (editor.findDialog());
    ASSERT_NE (busyDialog, nullptr);
    auto* busyNotice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (busyDialog->getContent());
    ASSERT_NE (busyNotice, nullptr);
    EXPECT_EQ (busyNotice->message,
               "The check for the latest version is still running. Its result will be shown as soon as it is done.");
    pump (200);
    saveShots (editor, "notice-still-checking");
    busyNotice->okButton.triggerClick();
    // The busy notice closes on OK while the first check keeps running.
    ASSERT_TRUE (waitUntil ([&] { return busyDialog == nullptr; }, 60000));
    EXPECT_TRUE (checker->isBusy());
    // Lets the held reply finish, so the first check can complete and report.
    release.signal();
    ASSERT_TRUE (waitUntil ([&] { return editor.checksFinished == 1 && ! checker->isBusy(); }, 60000));
    // One probe and one request: the second command started nothing.
    EXPECT_EQ (editor.checksFinished, 1);
    EXPECT_EQ (probe.getRequestedPaths().size(), 1);
    // Exactly one request, to the app's update path: the second command added none.
    EXPECT_EQ (updates.getRequestedPaths(), juce::StringArray ("/updates/Korvane-Fathomrig.json"));

    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    auto* notice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (dialog->getContent());
    ASSERT_NE (notice, nullptr);
    // With 1.4.0 on offer, the finished check reports the current version as up to date.
    EXPECT_EQ (notice->message, "The current version of \"Korvane-Fathomrig\" is up to date.");
    saveShots (editor, "notice-up-to-date");
}

TEST (UpdateCommand, TheEditorKeepsRunningWhileTheProbeStallsAndTheWholeCheckEndsAtItsLimit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Manual reset: once signalled it stays signalled, so the server's stall loop and the test's
    // wait (0) both see it until reset is called.
    juce::WaitableEvent release (true);
    // A probe site that keeps sending its head and never finishes it, as a slow network can.
    LoopbackHttpServer probe ([&] (const juce::String&)
                              {
                                  auto reply = LoopbackHttpServer::text ("home");
                                  reply.stallHead = true;
                                  reply.hold = &release;
                                  return reply;
                              });
    LoopbackHttpServer updates ([] (const juce::String&) { return LoopbackHttpServer::text (linuxEntry ("1.4.0", "u", 1, {})); });
    auto config = online_test::configFor (updates);
    // The stalled site is the only probe, so the check cannot go past it until release.
    config.probeSites = { probe.url ("/") };
    const online_test::ScopedOnlineSettings settings (config);
    // The check and the probe get ten-minute limits so neither ends the stall on its own before
    // release.
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    // The probe waits for the test, however long that takes, but for nothing else.
    checker->checkTimeLimitMs = checker->probeTimeoutMs = 10 * 60 * 1000;
    // Counts paints atomically, to show the editor still repaints while the probe is held.
    struct Counting : Editor
    {
        void paint (juce::Graphics& g) override
        {
            Editor::paint (g);
            ++paints;
        }
        std::atomic<int> paints { 0 };
    } editor;

    checker->checkForLatestUpdate (editor, editor);

    // Messages posted now run while the probe is held, and the editor paints.
    const auto paintsBefore = editor.paints.load();
    // Whether onceProbed has run its checks, and whether the probe was still stalled at that
    // moment.
    bool handled = false, stalledWhenHandled = false;
    // Re-posts itself until the probe server has logged a request; when it finally runs with one
    // logged, the message thread is free while the probe is held.
    std::function<void()> onceProbed = [&]
    {
        if (probe.getRequestedPaths().isEmpty())
        {
            juce::MessageManager::callAsync (onceProbed);
            return;
        }
        handled = true;
        // Still stalled means the probe client has not gone, release is unsignalled (wait (0)
        // returns at once without changing the event) and the checker is busy.
        stalledWhenHandled = probe.getClientsGone() == 0 && ! release.wait (0) && checker->isBusy();
        // Asks for a paint, which must arrive while the probe is still held.
        editor.repaint();
    };
    // onceProbed is captured by reference; it lives until the test returns and stops re-posting
    // once handled is set.
    juce::MessageManager::callAsync (onceProbed);
    ASSERT_TRUE (waitUntil ([&] { return handled; }, 60000));
    EXPECT_TRUE (stalledWhenHandled) << "the message thread waited for the probe";
    EXPECT_TRUE (waitUntil ([&] { return editor.paints > paintsBefore; }, 60000));
    release.signal();
    ASSERT_TRUE (waitUntil ([&] { return editor.checksFinished == 1 && ! checker->isBusy(); }, 60000));
    // After release the probe's reply completes and the check ends normally.
    EXPECT_EQ (checker->outcome, PluginLatestVersionChecker::Outcome::completed) << checker->failureReason;
    ASSERT_NE (editor.findDialog(), nullptr);
    // Closes the result so the next check's notice is the only dialog.
    cmn::closeParentFullClientDialog (editor.findDialog()->getContent());
    ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));

    // A probe that never ends is ended by the check's limit, and the notice says so.
    release.reset();
    // After reset the probe stalls again, and with the 3000 ms limit the whole check ends; the
    // reason text gives it as 3 seconds.
    checker->checkTimeLimitMs = 3000;
    checker->checkForLatestUpdate (editor, editor);
    ASSERT_TRUE (waitUntil ([&] { return editor.checksFinished == 2 && ! checker->isBusy(); }, 120000));
    EXPECT_EQ (checker->outcome, PluginLatestVersionChecker::Outcome::failed);
    EXPECT_EQ (checker->failureReason, "no answer came within 3 seconds");
    // The check dropped its probe connection when the limit ended it; the server counts that when
    // its next filler line cannot be sent.
    EXPECT_TRUE (waitUntil ([&] { return probe.getClientsGone() == 1; }, 60000));
    // Still only the request from the first check: the second check never got past the probe.
    EXPECT_EQ (updates.getRequestedPaths().size(), 1);
    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    auto* notice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (dialog->getContent());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->message,
               "The check for the latest version of \"Korvane-Fathomrig\" could not be completed: no answer came within 3 seconds.");
    release.signal();
}

TEST (UpdateCommand, AFailedCheckSaysThatItCouldNotBeCompletedAndWhy)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Any update path answers 404 and the probe is answered, so the check fails at the update
    // server with that status.
    LoopbackHttpServer server ([] (const juce::String& path)
                               { return path.startsWith ("/updates/") ? LoopbackHttpServer::text ("gone", 404) : LoopbackHttpServer::text ("home"); });
    const online_test::ScopedOnlineSettings settings (online_test::configFor (server));
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    Editor editor;
    checker->checkForLatestUpdate (editor, editor);
    ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() != nullptr; }, 60000));
    auto* notice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (editor.findDialog()->getContent());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->message, "The check for the latest version of \"Korvane-Fathomrig\" could not be completed: "
                                "the update server answered 404 (not found).");
    // The whole text lies inside the notice's text area.
    const auto layout = cmn::VersionIsAppOfDateDialog::layoutMessage (notice->message, (float) notice->getTextArea().getWidth());
    // The layout of the whole message at the text area's width must not be taller than the area,
    // so no line of the reason is cut off.
    EXPECT_LE (layout.getHeight(), (float) notice->getTextArea().getHeight());
    pump (200);
    saveShots (editor, "notice-check-failed");
}

TEST (UpdateCommand, TheLongestReasonsFitTheNotice)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // A record whose version is too long to show whole, and a system without certificate authorities.
    LoopbackHttpServer server ([] (const juce::String&)
                               { return LoopbackHttpServer::text (linuxEntry (juce::String::repeatedString ("1.", 40), "u", 1, {})); });
    // A TLS server with a self-signed certificate; port 0 means it could not start.
    online_test::SelfSignedTlsServer tls;
    ASSERT_GT (tls.port, 0);
    const online_test::EmptyRootFolder emptyRoot;
    const auto config = online_test::configFor (server);
    // Checkers built straight from a record address and the config, without createForApp.
    PluginLatestVersionChecker invalidRecord (server.url ("/Korvane-Fathomrig.json"), config),
        noAuthorities (tls.url ("/Korvane-Fathomrig.json"), config);
    Editor editor;
    const struct
    {
        PluginLatestVersionChecker& checker;
        bool inEmptyRoot;
        const char* reasonStart;
        const char* shot;
    } cases[] = {
        { invalidRecord, false, "the reply's version record is not valid", "notice-record-not-valid" },
        { noAuthorities, true, "this system has no trusted certificate authorities", "notice-no-authorities" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shot);
        // The count before this case, so the wait below asks for exactly one more finished check.
        const auto finished = editor.checksFinished;
        // The second case runs its check inside the empty root; when startInside cannot set that
        // up, the rest of the test is skipped.
        if (! c.inEmptyRoot)
            c.checker.check (&editor);
        else if (! emptyRoot.startInside ([&] { c.checker.check (&editor); }))
            GTEST_SKIP() << "showing a thread a system without certificate authorities needs root";
        ASSERT_TRUE (waitUntil ([&] { return editor.checksFinished == finished + 1 && editor.findDialog() != nullptr; }, 60000));
        auto* notice = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (editor.findDialog()->getContent());
        ASSERT_NE (notice, nullptr);
        EXPECT_TRUE (notice->message.contains (c.reasonStart)) << notice->message;
        const auto layout = cmn::VersionIsAppOfDateDialog::layoutMessage (notice->message, (float) notice->getTextArea().getWidth());
        // Even the longest reasons must fit the text area's height.
        EXPECT_LE (layout.getHeight(), (float) notice->getTextArea().getHeight()) << notice->message;
        pump (200);
        saveShots (editor, c.shot);
        notice->okButton.triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
    }
}

TEST (UpdateCommand, ReadsTheSettingsFileAtEachCheck)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // The probe gets "home" and any update path a 1.4.0 record, so a check against either server
    // completes.
    const auto serve = [] (const juce::String& path)
    { return path.startsWith ("/updates/") ? LoopbackHttpServer::text (linuxEntry ("1.4.0", "u", 1, {})) : LoopbackHttpServer::text ("home"); };
    LoopbackHttpServer first (serve), second (serve);
    const online_test::ScopedOnlineSettings settings (online_test::configFor (first));
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    Editor editor;
    for (auto* server : { &first, &second })
    {
        SCOPED_TRACE (server->getPort());
        // Saves a config pointing at this server before each check; the checker made once above
        // must pick up the new file, so the second round's requests reach the second server.
        online_test::configFor (*server).save();
        const auto finished = editor.checksFinished;
        checker->checkForLatestUpdate (editor, editor);
        ASSERT_TRUE (waitUntil ([&] { return editor.checksFinished == finished + 1 && ! checker->isBusy(); }, 60000));
        EXPECT_EQ (checker->outcome, PluginLatestVersionChecker::Outcome::completed) << checker->failureReason;
        // Each server sees the probe path and then the update path, once each.
        EXPECT_EQ (server->getRequestedPaths(), juce::StringArray ("/probe", "/updates/Korvane-Fathomrig.json"));
        ASSERT_NE (editor.findDialog(), nullptr);
        cmn::closeParentFullClientDialog (editor.findDialog()->getContent());
        ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
    }
}

TEST (UpdateCommand, OffersTheNewVersionDownloadsItWithProgressAndOpensItOnlyAfterOk)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // The key signs the package; its public half goes into the config below so the downloader can
    // verify it.
    online_test::SigningKey key;
    juce::TemporaryFile packageHolder, scratchHolder;
    const auto package = packageHolder.getFile();
    // 40000 zero-filled bytes, the same size the record announces.
    juce::MemoryBlock payload (40000, true);
    package.replaceWithData (payload.getData(), payload.getSize());
    juce::WaitableEvent release;
    // Shell text in the address must reach neither a shell nor the saved file's name.
    const juce::String packagePath ("/pkg/$(touch${IFS}fr-url-marker)/`touch${IFS}fr-url-marker`/Fathomrig-2.0.0.deb");
    // The package address carries shell command substitution in two forms; if any shell ran it,
    // fr-url-marker would appear in the working directory or in the download folder, and the test
    // checks both.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("fr-url-marker");
    marker.deleteFile();
    // The handler needs the server's own address; self is set right after construction, before any
    // request can arrive.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server ([&] (const juce::String& path)
                               {
                                   if (path.startsWith ("/updates/"))
                                       return LoopbackHttpServer::text (linuxEntry ("2.0.0", self->url (packagePath), 40000, key.sign (package, "2.0.0")));
                                   if (path.startsWith ("/pkg/"))
                                   {
                                       LoopbackHttpServer::Reply reply;
                                       reply.body = payload;
                                       // Sends 20000 of the 40000 bytes and then waits for
                                       // release, so the progress window can be seen and captured
                                       // halfway.
                                       reply.holdAfter = 20000;
                                       reply.hold = &release;
                                       return reply;
                                   }
                                   return LoopbackHttpServer::text ("home");
                               });
    self = &server;
    // Adds the signing key's public half, so the download can end as verified.
    const auto config = online_test::configFor (server, key.publicKeyBase64());
    const online_test::ScopedOnlineSettings settings (config);
    const auto checker = PluginLatestVersionChecker::createForApp (appId);
    Editor editor;
    checker->checkForLatestUpdate (editor, editor);
    ASSERT_TRUE (waitUntil ([&] { return findWindow<juce::DialogWindow>() != nullptr; }));

    auto* window = findWindow<juce::DialogWindow>();
    // The offer is a separate desktop dialog, not a child of the editor.
    EXPECT_EQ (window->getName(), "A new version of 'Korvane-Fathomrig' is available");
    auto* offer = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (offer, nullptr);
    EXPECT_TRUE (offer->changeLog.getText().contains ("Faster preset loading"));
    pump (200);
    saveShots (*offer, "offer");

    offer->okButton.triggerClick();
    // The downloader exists and the server has sent the first 20000 bytes, where it holds.
    ASSERT_TRUE (waitUntil ([&] { return checker->downloader != nullptr && server.getBodyBytesSent() >= 20000; }));
    auto* progress = checker->downloader->getAlertWindow();
    ASSERT_TRUE (waitUntil ([&] { return progress->isVisible(); }));
    EXPECT_EQ (progress->getName(), "Downloading New Version");
    pump (300);
    saveShots (*progress, "progress");

    // Made before the download finishes so that any opener started early would be recorded.
    RecordingOpener opener;
    release.signal();
    // The result box appears after the remaining 20000 bytes arrive and the signature checks out.
    ASSERT_TRUE (waitUntil ([&] { return findResultBox (checker->downloader.get()) != nullptr; }));
    auto* result = findResultBox (checker->downloader.get());
    EXPECT_EQ (checker->downloader->outcome, cmn::PluginLatestVersionDownloader::Outcome::verified);
    const auto saved = checker->downloader->savedFile;
    // The saved name does not come from the address's last part "Fathomrig-2.0.0.deb", so the
    // shell text in the path cannot reach it.
    EXPECT_EQ (saved.getFileName(), "Fathomrig14.deb");
    EXPECT_EQ (buttonTexts (*result), juce::StringArray ("Install", "Cancel"));
    saveShots (*result, "result-verified");
    // Nothing is handed to the desktop before the user's OK (an opener started would have written by now).
    pump (500);
    // Half a second after the verified result, still nothing has been handed to the opener.
    EXPECT_FALSE (opener.record.exists());

    // Only the Install choice hands the saved file to the opener, as its one argument.
    result->triggerButtonClick ("Install");
    ASSERT_TRUE (waitUntil ([&] { return opener.record.exists(); }));
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (saved.getFullPathName()));
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (saved.getParentDirectory().getChildFile ("fr-url-marker").exists());
    // Removes the folder the download was saved in.
    saved.getParentDirectory().deleteRecursively();
}

TEST (PluginLatestVersionDownloader, AnInstallerThatCannotBeStartedIsReportedAndNothingElseIsTried)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    online_test::SigningKey key;
    juce::TemporaryFile packageHolder, scratchHolder, failingHolder;
    const auto package = packageHolder.getFile(), scratch = scratchHolder.getFile();
    package.replaceWithText ("package");
    // The temporary file's path is used as a directory for the downloads.
    scratch.createDirectory();
    // An opener that starts but finds nothing to open the package with, as xdg-open does.
    const auto failing = failingHolder.getFile();
    // A script that starts and exits with status 3, for an opener that runs but fails.
    failing.replaceWithText ("#!/bin/sh\nexit 3\n", false, false, "\n");
    failing.setExecutePermission (true);
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("package"); });
    // The checker is built directly; the fields set below stand in for a finished check that
    // offered 2.0.0.
    PluginLatestVersionChecker checker ("unused", online_test::configFor (server, key.publicKeyBase64()));
    // Shell text in the download address must never be run, in either round.
    checker.newVersionUrl = server.url ("/pkg/$(touch${IFS}fr-start-marker)/Fathomrig.deb");
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("fr-start-marker");
    marker.deleteFile();
    checker.newVersion = { 2, 0, 0 };
    checker.newVersionSignature = key.sign (package, "2.0.0");

    // One opener that cannot be started at all and one that starts and fails; both must end in the
    // same report.
    for (const auto& opener : { juce::String ("/nonexistent/fathomrig-opener"), failing.getFullPathName() })
    {
        SCOPED_TRACE (opener);
        // A fresh downloader per round, saving into the scratch folder.
        checker.downloader = std::make_unique<cmn::PluginLatestVersionDownloader> (checker);
        checker.downloader->targetFolder = scratch;
        checker.downloader->launchThread();
        ASSERT_TRUE (waitUntil ([&] { return findResultBox (checker.downloader.get()) != nullptr; }));
        ASSERT_EQ (checker.downloader->outcome, cmn::PluginLatestVersionDownloader::Outcome::verified);

        // Installs the opener only for this click and restores the default after the failure is
        // shown, so later tests are not affected.
        cmn::platform::setDesktopOpener ({ opener });
        findResultBox (checker.downloader.get())->triggerButtonClick ("Install");
        // The failure comes once the opener has ended, in a box of its own.
        ASSERT_TRUE (waitUntil ([&] { return checker.downloader->resultText.isNotEmpty() && findResultBox (checker.downloader.get()) != nullptr; }));
        // The report comes in its own result box once resultText is set.
        cmn::platform::setDesktopOpener ({});
        EXPECT_EQ (checker.downloader->resultText,
                   "Couldn't start the package installer for " + checker.downloader->savedFile.getFullPathName() + ".");
        // After the failure the only choice left is OK.
        EXPECT_EQ (buttonTexts (*findResultBox (checker.downloader.get())), juce::StringArray ("OK"));
        EXPECT_FALSE (marker.exists());
        findResultBox (checker.downloader.get())->triggerButtonClick ("OK");
        EXPECT_TRUE (waitUntil ([&] { return findResultBox (checker.downloader.get()) == nullptr; }));
    }
    scratch.deleteRecursively();
}

TEST (PluginLatestVersionDownloader, ShowsAnUnverifiedOrFailedDownloadPlainly)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    juce::TemporaryFile scratchHolder;
    const auto scratch = scratchHolder.getFile();
    scratch.createDirectory();
    LoopbackHttpServer server ([] (const juce::String& path)
                               { return path.contains ("missing") ? LoopbackHttpServer::text ("", 404) : LoopbackHttpServer::text ("package"); });
    // No public key in this config, and the record sent no signature, so a good download cannot be
    // verified.
    PluginLatestVersionChecker checker ("unused", online_test::configFor (server));
    checker.newVersion = { 2, 0, 0 };
    Editor editor;

    const struct
    {
        // The download path, the snapshot name, text the result must contain, and whether the
        // saved file's folder is handed to the opener.
        juce::String path;
        const char *shotName, *text;
        bool opensFolder;
    } table[] = {
        { "/Fathomrig.deb", "result-unverified", "but it was NOT verified: the update server sent no signature for it.", true },
        { "/missing/Fathomrig.deb", "result-failed", "Failed to download from: http://127.0.0.1:", false },
        // An address far wider than any screen.
        { "/missing/" + juce::String::repeatedString ("a", 3000) + "/Fathomrig.deb", "result-long-address",
          "\nThe server answered 404 (not found).", false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.path);
        RecordingOpener opener;
        checker.newVersionUrl = server.url (row.path);
        checker.downloader = std::make_unique<cmn::PluginLatestVersionDownloader> (checker);
        checker.downloader->targetFolder = scratch;
        checker.downloader->launchThread();
        ASSERT_TRUE (waitUntil ([&] { return findResultBox (checker.downloader.get()) != nullptr; }));
        auto* result = findResultBox (checker.downloader.get());
        EXPECT_TRUE (checker.downloader->resultText.contains (row.text)) << checker.downloader->resultText;
        // However long the address in the text, the box stays at most 700 wide.
        EXPECT_LE (result->getWidth(), 700);
        pump (100);
        saveShots (*result, row.shotName);
        if (row.opensFolder)
        {
            // An unverified download is not opened; the folder holding it is handed to the opener
            // instead.
            EXPECT_EQ (opener.waitForArguments(), juce::StringArray (checker.downloader->savedFile.getParentDirectory().getFullPathName()));
        }
        result->triggerButtonClick ("OK");
        ASSERT_TRUE (waitUntil ([&] { return findResultBox (checker.downloader.get()) == nullptr; }));
        if (! row.opensFolder)
        {
            // A failed download hands nothing to the opener.
            EXPECT_FALSE (opener.record.exists());
        }
    }
    scratch.deleteRecursively();
}

TEST (PluginLatestVersionUserDialog, LaysOutTheQuestionTheNotesAndTheButtons)
{
    // Built with a null checker, only to check the layout and texts.
    cmn::PluginLatestVersionUserDialog offer (nullptr, appId, "notes");
    EXPECT_EQ (offer.getBounds(), juce::Rectangle<int> (0, 0, 518, 269));
    EXPECT_EQ (offer.contentLabel.getBounds(), juce::Rectangle<int> (88, 40, 397, 51));
    EXPECT_EQ (offer.changeLogLabel.getBounds(), juce::Rectangle<int> (22, 92, 341, 24));
    EXPECT_EQ (offer.changeLog.getBounds(), juce::Rectangle<int> (24, 112, 476, 102));
    EXPECT_EQ (offer.okButton.getBounds(), juce::Rectangle<int> (340, 232, 70, 28));
    EXPECT_EQ (offer.cancelButton.getBounds(), juce::Rectangle<int> (424, 232, 70, 28));
    EXPECT_EQ (offer.okButton.getButtonText(), "OK");
    EXPECT_EQ (offer.contentLabel.getText(), "A new version of 'Korvane-Fathomrig' is available - would you like to download it?");
    EXPECT_EQ (offer.changeLogLabel.getText(), "Release Notes:");
    EXPECT_EQ (offer.changeLog.getText(), "notes");
    EXPECT_TRUE (offer.changeLog.isReadOnly());
    EXPECT_NE (offer.icon, nullptr);
}

TEST (PluginLatestVersionUserDialog, EscapeOrOkAfterTheEditorClosedStartsNoDownload)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Loads the saved online config; the download address is set by hand, as a check would have.
    auto checker = std::make_unique<PluginLatestVersionChecker> ("unused", cmn::OnlineConfig::load());
    checker->newVersionUrl = "https://k.example/F.deb";

    cmn::PluginLatestVersionUserDialog::show (checker.get(), { 2, 0, 0 }, appId, "notes");
    ASSERT_TRUE (waitUntil ([] { return findWindow<juce::DialogWindow>() != nullptr; }));
    juce::Component* window = findWindow<juce::DialogWindow>();
    // Escape closes the offer; no downloader is made.
    window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntil ([] { return findWindow<juce::DialogWindow>() == nullptr; }));
    EXPECT_EQ (checker->downloader, nullptr);

    cmn::PluginLatestVersionUserDialog::show (checker.get(), { 2, 0, 0 }, appId, "notes");
    ASSERT_TRUE (waitUntil ([] { return findWindow<juce::DialogWindow>() != nullptr; }));
    auto* offer = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (findWindow<juce::DialogWindow>()->getContentComponent());
    ASSERT_NE (offer, nullptr);
    // The checker is destroyed while the offer is open; OK afterwards closes the offer and must
    // show no progress or result box.
    checker.reset();
    offer->okButton.triggerClick();
    EXPECT_TRUE (waitUntil ([] { return findWindow<juce::DialogWindow>() == nullptr; }));
    EXPECT_EQ (findWindow<juce::AlertWindow>(), nullptr);
}
