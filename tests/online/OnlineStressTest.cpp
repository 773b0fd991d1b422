// Checkers and downloads closed at random moments of their requests, many at once: nothing may
// crash, race, call back after it is gone or leave a file behind.
#include "OnlineTestSupport.h"
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/online/PluginLatestVersionDownloader.h"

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
} // namespace

TEST (OnlineStress, CheckersClosedAtAnyMomentOfTheirRequests)
{
    // One server per kind of reply, so that a held connection never queues the others.
    LoopbackHttpServer quick (replyFor), trickle (replyFor), hang (replyFor);
    LoopbackHttpServer* servers[] = { &quick, &trickle, &hang };
    juce::Random random (42);
    for (int round = 0; round < 12; ++round)
    {
        std::vector<std::unique_ptr<PluginLatestVersionChecker>> checkers;
        std::vector<CountingListener> listeners (6);
        for (int i = 0; i < 6; ++i)
        {
            const auto kind = random.nextInt (3);
            const auto* server = servers[kind];
            checkers.push_back (std::make_unique<PluginLatestVersionChecker> (
                server->url (juce::String ("/") + "qth"[kind] + juce::String (round) + "-" + juce::String (i) + ".json"),
                online_test::configFor (*server)));
            checkers.back()->check (&listeners[(size_t) i]);
        }
        while (! checkers.empty())
        {
            pump (random.nextInt (40));
            checkers.erase (checkers.begin() + random.nextInt ((int) checkers.size()));
        }
        for (const auto& l : listeners)
            EXPECT_EQ (l.calls, 0);
    }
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
