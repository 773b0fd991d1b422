// Checkers and downloads closed at random moments of their requests, many at once: nothing may
// crash, race, call back after it is gone or leave a file behind.
#include "OnlineTestSupport.h"
#include "support/SamePicture.h"
#include "processor/TestProcessor.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/online/PluginLatestVersionDownloader.h"
#include "cmn/online/PluginPromoBar.h"
#include "cmn/online/PromotionChecker.h"

#include <gtest/gtest.h>

using cmn::PluginLatestVersionChecker;
using online_test::pump;

namespace
{
/** Replies by the path's first letter: q quick, t trickle, h hang. */
LoopbackHttpServer::Reply replyFor (const juce::String& path)
{
    auto reply = LoopbackHttpServer::text ("{\"Linux\": {\"version\": \"2.0.0\", \"url\": \"https://k.example/F.deb\"}}");
    if (path.startsWith ("/t"))
    {
        reply.body.setSize (200000, true);
        reply.trickleDelayMs = 1;
    }
    reply.hang = path.startsWith ("/h");
    return reply;
}

struct CountingListener : PluginLatestVersionChecker::Listener
{
    void versionCheckFinished (PluginLatestVersionChecker&) override { ++calls; }
    int calls = 0;
};

/** No thread of this process runs under the name, once those that were ending are gone (JUCE's
    threads are detached: the system lets them go a moment after they finished). */
bool noThreadNamed (const juce::String& name)
{
    return waitUntil ([&name]
                      {
                          for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
                              if (task.getChildFile ("comm").loadFileAsString().trim() == name)
                                  return false;
                          return true;
                      }, 60000);
}

using test_support::samePicture;

/** Every request the server took was ended by its client: cancelled, none left open (a thread
    stopped by force would leave its connection open for good). */
bool everyRequestEnded (const LoopbackHttpServer& server)
{
    return waitUntil ([&] { return server.getClientsGone() == server.getRequestedPaths().size(); }, 60000);
}
} // namespace

TEST (OnlineStress, CheckersClosedAtAnyMomentOfTheirRequests)
{
    // One server per kind of reply, so that a held connection never queues the others.
    LoopbackHttpServer quick (replyFor), trickle (replyFor), hang (replyFor);
    LoopbackHttpServer* servers[] = { &quick, &trickle, &hang };
    juce::Component editor;
    juce::Random random (42);
    for (int round = 0; round < 12; ++round)
    {
        std::vector<std::unique_ptr<PluginLatestVersionChecker>> checkers;
        std::vector<CountingListener> listeners (6);
        for (int i = 0; i < 6; ++i)
        {
            const auto kind = random.nextInt (3);
            const auto* server = servers[kind];
            const auto path = juce::String ("/") + "qth"[kind] + juce::String (round) + "-" + juce::String (i);
            auto config = online_test::configFor (*server);
            // Half of them are closed while they probe, on the same kinds of server.
            config.probeSites = { server->url (path + "-probe") };
            checkers.push_back (std::make_unique<PluginLatestVersionChecker> (server->url (path + ".json"), config));
            if (random.nextBool())
                checkers.back()->checkForLatestUpdate (editor, listeners[(size_t) i]);
            else
                checkers.back()->check (&listeners[(size_t) i]);
        }
        while (! checkers.empty())
        {
            pump (random.nextInt (40));
            checkers.erase (checkers.begin() + random.nextInt ((int) checkers.size()));
        }
        // Closed checkers call nobody and leave no thread behind.
        for (const auto& l : listeners)
            EXPECT_EQ (l.calls, 0);
        EXPECT_TRUE (noThreadNamed ("VersionCheker"));
    }
    EXPECT_TRUE (everyRequestEnded (hang));
    EXPECT_TRUE (everyRequestEnded (trickle));
    EXPECT_GT (hang.getRequestedPaths().size(), 0);
}

TEST (OnlineStress, DownloadsCancelledOrClosedAtAnyMomentKeepNothing)
{
    LoopbackHttpServer quick (replyFor), trickle (replyFor);
    juce::TemporaryFile scratchHolder;
    const auto scratch = scratchHolder.getFile();
    scratch.createDirectory();
    juce::Random random (7);
    for (int round = 0; round < 30; ++round)
    {
        auto& server = random.nextBool() ? quick : trickle;
        PluginLatestVersionChecker checker ("unused", online_test::configFor (server));
        checker.newVersionUrl = server.url (server.getPort() == quick.getPort() ? "/q/F.deb" : "/t/F.deb");
        checker.newVersion = { 1, 5, 0 };
        checker.newVersionSize = 999999999;
        auto downloader = std::make_unique<cmn::PluginLatestVersionDownloader> (checker);
        downloader->targetFolder = scratch;
        downloader->startThread();
        pump (random.nextInt (30));
        if (random.nextBool())
        {
            downloader->signalThreadShouldExit();
            downloader->waitForThreadToExit (-1);
        }
        downloader.reset();
        // Every run ends cancelled or failed (the size never matches): no file stays.
        EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << round;
    }
    scratch.deleteRecursively();
}

//==============================================================================
namespace
{
/** A small picture or a list of deals, sent as replyFor sends its reply. */
LoopbackHttpServer::Reply promotionReplyFor (const juce::String& path)
{
    auto reply = replyFor (path);
    juce::MemoryOutputStream body;
    if (path.endsWith (".png"))
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 64, 48, true), body);
    else
        body << R"({"deals_id": "s", "deals_name": "Sale", "deals": [{"name": "x"}]})";
    // A trickled reply keeps its length, so that it is still arriving when its reader goes.
    if (reply.body.getSize() > body.getDataSize())
        body.writeRepeatedByte (' ', reply.body.getSize() - body.getDataSize());
    reply.body = body.getMemoryBlock();
    return reply;
}

/** Three deals whose thumbnails come quickly, trickle or hang, each from a server of its own so
    that a held connection never queues the others. */
std::vector<cmn::PromotionInfo::Deal> dealsOn (LoopbackHttpServer* const (&servers)[3])
{
    std::vector<cmn::PromotionInfo::Deal> deals;
    for (int kind = 0; kind < 3; ++kind)
    {
        cmn::PromotionInfo::Deal deal;
        deal.until = (juce::Time::getCurrentTime() + juce::RelativeTime::days (10)).formatted ("%Y-%m-%d");
        deal.reg_price = "10";
        deal.new_price = "5";
        deal.buy_url = "https://k.example/b";
        deal.thumb_url = servers[kind]->url (juce::String ("/") + "qth"[kind] + ".png");
        deals.push_back (deal);
    }
    return deals;
}
} // namespace

TEST (OnlineStress, DealsDialogsClosedWhileTheirThumbnailsDownload)
{
    LoopbackHttpServer quick (promotionReplyFor), trickle (promotionReplyFor), hang (promotionReplyFor);
    LoopbackHttpServer* const servers[] = { &quick, &trickle, &hang };
    juce::Random random (3);
    for (int round = 0; round < 10; ++round)
    {
        std::vector<std::unique_ptr<cmn::PromotionChecker::DealsDialog>> dialogs;
        for (int i = 0; i < 3; ++i)
            dialogs.push_back (std::make_unique<cmn::PromotionChecker::DealsDialog> ("Sale", dealsOn (servers)));
        while (! dialogs.empty())
        {
            pump (random.nextInt (30));
            // Painting reads the thumbnails while their threads may be storing them.
            const auto snapshot = dialogs.back()->createComponentSnapshot (dialogs.back()->getLocalBounds());
            EXPECT_EQ (snapshot.getBounds(), dialogs.back()->getLocalBounds());
            dialogs.erase (dialogs.begin() + random.nextInt ((int) dialogs.size()));
        }
        // The dialogs' thumbnail threads went with them.
        EXPECT_TRUE (noThreadNamed ("dnwl_image"));
    }
    EXPECT_TRUE (everyRequestEnded (hang));
    EXPECT_GT (hang.getRequestedPaths().size(), 0);
    // Quick thumbnails arrived whole while their dialogs were open.
    EXPECT_GT (quick.getRequestedPaths().size(), 0);
}

TEST (OnlineStress, PromotionCheckersClosedAtAnyMomentOfTheirRequests)
{
    LoopbackHttpServer quick (promotionReplyFor), trickle (promotionReplyFor), hang (promotionReplyFor);
    LoopbackHttpServer* const servers[] = { &quick, &trickle, &hang };
    juce::Random random (5);
    for (int round = 0; round < 12; ++round)
    {
        std::vector<std::unique_ptr<cmn::PromotionChecker>> checkers;
        for (int i = 0; i < 6; ++i)
        {
            const auto kind = random.nextInt (3);
            const auto& server = *servers[kind];
            checkers.push_back (std::make_unique<cmn::PromotionChecker> (
                server.url (juce::String ("/") + "qth"[kind] + juce::String (round) + "-" + juce::String (i) + ".json"), true,
                online_test::configFor (server)));
            checkers.back()->startThread();
        }
        while (! checkers.empty())
        {
            pump (random.nextInt (40));
            checkers.erase (checkers.begin() + random.nextInt ((int) checkers.size()));
        }
        EXPECT_TRUE (noThreadNamed ("PromotionChecker"));
    }
    // Results posted by checkers that finished first find nobody and do nothing.
    pump (50);
    EXPECT_TRUE (everyRequestEnded (hang));
    EXPECT_TRUE (everyRequestEnded (trickle));
    EXPECT_GT (hang.getRequestedPaths().size(), 0);
}

TEST (OnlineStress, PromoBarsDismissedAsTheirEditorsClose)
{
    struct BareEditor : cmn::PluginEditor
    {
        using cmn::PluginEditor::PluginEditor;
        cmn::PluginControlPanel* createControlPanel() override { return nullptr; }
    };
    TestProcessor processor;
    juce::Random random (9);
    for (int round = 0; round < 30; ++round)
    {
        processor.settings->setValue (cmn::PluginEditor::promoTimeKey, 0.0);
        auto editor = std::make_unique<BareEditor> (processor);
        editor->setSize (1000, 600);
        editor->initialiseEditor();
        auto* bar = dynamic_cast<cmn::PluginPromoBar*> (editor->getPromoBar());
        ASSERT_NE (bar, nullptr);
        const auto before = bar->createComponentSnapshot (bar->getLocalBounds());
        bar->timerCallback();
        auto* incoming = bar->getIncomingItem();
        ASSERT_NE (incoming, nullptr);
        const auto dismissals = random.nextInt (3);
        for (int i = dismissals; --i >= 0;)
            bar->dismiss();
        pump (random.nextInt (20));
        if (random.nextBool())
        {
            editor.reset();
            pump (random.nextInt (20));
            continue;
        }
        // With its editor kept, the bar goes when asked, or its next banner fades in and shows.
        if (dismissals > 0)
        {
            EXPECT_TRUE (waitUntil ([&] { return editor->getPromoBar() == nullptr; }, 60000)) << round;
            continue;
        }
        ASSERT_TRUE (waitUntil ([&] { return bar->getCurrentItem() == incoming; }, 60000)) << round;
        EXPECT_FALSE (samePicture (bar->createComponentSnapshot (bar->getLocalBounds()), before)) << round;
        // Beside the cross the strip shows that banner whole: not an empty strip or a fade left halfway.
        const auto banner = bar->getLocalBounds().withWidth (bar->getDismissButton().getX());
        EXPECT_TRUE (samePicture (bar->createComponentSnapshot (banner), incoming->createComponentSnapshot (banner))) << round;
    }
}
