/*
 * Tests the plugin's update check against loopback HTTP servers. Each checker asks one address for
 * a version record and then calls its listener, and the tests read the checker's public fields
 * only after that call. The table tests serve each row at a path of its own and run all checkers
 * at once, then compare status, outcome, failure reason and the offered version, address, size and
 * notes with the row. Other tests cover the version text parser, the delayed hand-over, closing
 * mid-request, the whole-check time limit, the internet probe and the settings that replace
 * built-in addresses.
 */
#include "OnlineTestSupport.h"
#include "cmn/online/InstallerSignature.h"
#include "cmn/online/OnlineUtils.h"
#include "cmn/online/PluginLatestVersionChecker.h"

#include <climits>
#include <gtest/gtest.h>

using cmn::PluginLatestVersionChecker;
using cmn::VersionNumber;
using online_test::pump;

namespace
{
// Used both for each checker's update address (through makeUpdateUrl) and in ReplyServer::path, so
// the path served for a row is the one its checker asks for.
constexpr const char* appId = "Korvane-Fathomrig";

// Counts calls so that the tests can insist on exactly one call per check. lastCallMs lets the
// timing test measure the delay from the server's last reply byte.
struct RecordingListener : PluginLatestVersionChecker::Listener
{
    void versionCheckFinished (PluginLatestVersionChecker&) override
    {
        ++calls;
        lastCallMs = juce::Time::getMillisecondCounterHiRes();
    }
    int calls = 0;
    double lastCallMs = 0;
};

// The size is pasted in raw. The default "\"123\"" sends it as a JSON string, while passing "123"
// sends a number, and the tables expect 123 either way.
juce::String linuxEntry (const juce::String& version, const juce::String& url, const juce::String& size = "\"123\"")
{
    return "{\"Linux\": {\"version\": \"" + version + "\", \"notes\": \"Fixes.\", \"url\": \"" + url
           + "\", \"size\": " + size + "}}";
}

/** Serves one reply per path; unknown paths get 404. */
struct ReplyServer
{
    // Keyed by request path. Filled before start(), because the handler looks paths up from the
    // server's thread.
    std::map<juce::String, LoopbackHttpServer::Reply> replies;
    std::unique_ptr<LoopbackHttpServer> server;

    void start()
    {
        // The handler captures this, so a ReplyServer must not be copied or moved once started.
        server = std::make_unique<LoopbackHttpServer> ([this] (const juce::String& path)
                                                       {
                                                           const auto found = replies.find (path);
                                                           return found != replies.end() ? found->second
                                                                                         : LoopbackHttpServer::text ("", 404);
                                                       });
    }
    // Ends in "/" so that makeUpdateUrl can append the file name. For example, root (3) plus appId
    // yields the URL whose path is path (3), "/row3/" + appId + ".json".
    juce::String root (int row) const { return server->url ("/row" + juce::String (row) + "/"); }
    static juce::String path (int row) { return "/row" + juce::String (row) + "/" + appId + ".json"; }
};

/** Runs one check per address at once, so the one-second hand-overs overlap. */
void checkAll (std::vector<std::unique_ptr<PluginLatestVersionChecker>>& checkers, std::vector<RecordingListener>& listeners)
{
    // check takes the listener by address, so the listeners vector must not grow or move while
    // checks run.
    for (size_t i = 0; i < checkers.size(); ++i)
        checkers[i]->check (&listeners[i]);
    // Waits for at least one call per listener, not exactly one, so the counts compared later can
    // still catch a second call.
    ASSERT_TRUE (waitUntil ([&] { return std::all_of (listeners.begin(), listeners.end(), [] (auto& l) { return l.calls > 0; }); }));
    // Time for a second, wrong call to arrive.
    pump (300);
}

/** Each row's reply served at an address of its own and checked by a checker of its own, all at
    once; each check ends in one call. */
struct CheckedReplies
{
    ReplyServer server;
    std::vector<std::unique_ptr<PluginLatestVersionChecker>> checkers;
    std::vector<RecordingListener> listeners;

    // The listeners are sized before any check starts, so their addresses stay fixed for the whole
    // run.
    template <typename Table>
    explicit CheckedReplies (const Table& table) : listeners (std::size (table))
    {
        // Row i is served only at path (i) and checked only through root (i), so no checker can
        // read another row's reply.
        for (size_t i = 0; i < std::size (table); ++i)
            server.replies[ReplyServer::path ((int) i)] = LoopbackHttpServer::text (table[i].reply);
        server.start();
        for (size_t i = 0; i < std::size (table); ++i)
            checkers.push_back (std::make_unique<PluginLatestVersionChecker> (
                PluginLatestVersionChecker::makeUpdateUrl (server.root ((int) i), appId), online_test::configFor (*server.server)));
        checkAll (checkers, listeners);
        // checkAll has already waited 300 ms past the last first call, so any extra call would
        // show here.
        for (const auto& listener : listeners)
            EXPECT_EQ (listener.calls, 1);
    }
};
} // namespace

// Per the table, dots or commas separate numbers, empty pieces and spaces are skipped, and text
// after a number is dropped. A piece that is not a number reads 0, pieces past the third are
// ignored, and an overflowing piece clamps to INT_MAX (e.g. "1..4.5" gives 1.4.5, "x.5" gives
// 0.5.0). The running version 1.4.0 is the baseline for all the checker tests.
TEST (PluginVersion, ReadsThreeNumbersFromItsText)
{
    const struct
    {
        const char* text;
        int major, minor, patch;
    } table[] = {
        { "1.4.0", 1, 4, 0 },      { "2,7", 2, 7, 0 },         { "1..4.5", 1, 4, 5 },    { " 3 . 2 . 1 ", 3, 2, 1 },
        { "1.4.0 beta", 1, 4, 0 }, { "x.5", 0, 5, 0 },         { "-2.+3.7z", -2, 3, 7 }, { "", 0, 0, 0 },
        { "1.2.3.4", 1, 2, 3 },    { "99999999999.1", INT_MAX, 1, 0 },
    };
    for (const auto& row : table)
    {
        const cmn::PluginVersion version (row.text);
        EXPECT_EQ (version.getNumber(), (VersionNumber { row.major, row.minor, row.patch })) << row.text;
    }
    const auto& current = cmn::PluginVersion::getCurrent();
    EXPECT_EQ (current.versionText, "1.4.0");
    EXPECT_EQ (current.getNumber(), (VersionNumber { 1, 4, 0 }));
    EXPECT_EQ (current.productName, "Fathomrig");
    EXPECT_EQ (PluginLatestVersionChecker::getOperatingSystemKey(), "Linux");
    // Spaces in the app id become underscores, and the name plus ".json" is appended to the root.
    EXPECT_EQ (PluginLatestVersionChecker::makeUpdateUrl ("https://u.example/", "Korvane Fathom rig"),
               "https://u.example/Korvane_Fathom_rig.json");
}

// An update is offered only when the record's version is above the running 1.4.0. Otherwise the
// record's version is still reported as latest and the offer fields stay empty. A reply with no
// Linux record leaves latest at 1.4.0.
TEST (PluginLatestVersionChecker, OffersOnlyAVersionNewerThanTheRunningOne)
{
    const juce::String url ("https://www.korvane.com/Fathomrig.deb");
    const struct
    {
        juce::String reply;
        bool update;
        VersionNumber latest;
    } table[] = {
        { linuxEntry ("1.4.1", url), true, { 1, 4, 1 } },
        { linuxEntry ("1.5.0", url), true, { 1, 5, 0 } },
        { linuxEntry ("2.0.0", url, "123"), true, { 2, 0, 0 } },
        { linuxEntry ("1.4.0", url), false, { 1, 4, 0 } },
        { linuxEntry ("1.3.9", url), false, { 1, 3, 9 } },
        { linuxEntry ("0.9.9", url), false, { 0, 9, 9 } },
        { linuxEntry ("1.4.0 beta", url), false, { 1, 4, 0 } },
        { linuxEntry ("1.6.2-rc1", url), true, { 1, 6, 2 } },
        // An address is needed only for a newer version.
        { linuxEntry ("1.3.0", ""), false, { 1, 3, 0 } },
        { "{\"Windows\": {\"version\": \"2.0.0\", \"url\": \"" + url + "\"}}", false, { 1, 4, 0 } },
        { "[\"Linux\"]", false, { 1, 4, 0 } },
    };
    // All serving and checking happens in the constructor; this loop only reads the settled
    // results.
    const CheckedReplies checked (table);
    for (size_t i = 0; i < checked.checkers.size(); ++i)
    {
        const auto& checker = *checked.checkers[i];
        SCOPED_TRACE (table[i].reply);
        EXPECT_TRUE (checker.done);
        EXPECT_EQ (checker.statusCode, 200);
        EXPECT_EQ (checker.updateAvailable, table[i].update);
        EXPECT_EQ (checker.latestVersion, table[i].latest);
        // Address, size and notes are expected only when the row offers an update.
        EXPECT_EQ (checker.newVersionUrl, table[i].update ? url : juce::String());
        EXPECT_EQ (checker.newVersionSize, table[i].update ? 123 : 0);
        EXPECT_EQ (checker.releaseNotes, table[i].update ? "Fixes." : "");
    }
}

// Unlike PluginVersion's lenient reading, a record's version must be a string of exactly three
// dot-joined numbers. In the reason, a long text is cut to 36 characters plus "...", so 60 nines
// show as 36 nines then "...". Non-string values are quoted as their JSON. A newer version without
// a url fails, while an older one without a url (previous test) does not.
TEST (PluginLatestVersionChecker, ARecordThatCannotBeReadFailsTheCheckAndSaysWhy)
{
    const juce::String url ("https://www.korvane.com/Fathomrig.deb");
    // Inserts raw JSON as the version value, so numbers, objects and arrays can be tried.
    const auto withVersion = [&url] (const juce::String& json)
    { return "{\"Linux\": {\"version\": " + json + ", \"url\": \"" + url + "\"}}"; };
    const juce::String notThreeNumbers (" is not three numbers joined by \".\"");
    const struct
    {
        juce::String reply, reason;
    } table[] = {
        { linuxEntry ("1.5", url), "its \"version\" \"1.5\"" + notThreeNumbers },
        { linuxEntry ("1.4.0.1", url), "its \"version\" \"1.4.0.1\"" + notThreeNumbers },
        { linuxEntry ("latest", url), "its \"version\" \"latest\"" + notThreeNumbers },
        { linuxEntry ("x.5.0", url), "its \"version\" \"x.5.0\"" + notThreeNumbers },
        { linuxEntry ("1..0", url), "its \"version\" \"1..0\"" + notThreeNumbers },
        { linuxEntry ("", url), "its \"version\" \"\"" + notThreeNumbers },
        { linuxEntry (juce::String::repeatedString ("9", 60), url),
          "its \"version\" \"" + juce::String::repeatedString ("9", 36) + "..." + notThreeNumbers },
        { withVersion ("2"), "its \"version\" 2" + notThreeNumbers },
        { withVersion ("1.5"), "its \"version\" 1.5" + notThreeNumbers },
        { withVersion ("{}"), "its \"version\" {}" + notThreeNumbers },
        { withVersion ("[1, 5, 0]"), "its \"version\" [1, 5, 0]" + notThreeNumbers },
        { "{\"Linux\": {\"url\": \"" + url + "\"}}", "it has no \"version\"" },
        { linuxEntry ("1.5.0", ""), "it offers version 1.5.0 but no address (\"url\") to download it from" },
        { "{\"Linux\": {\"version\": \"2.0.0\"}}", "it offers version 2.0.0 but no address (\"url\") to download it from" },
    };
    const CheckedReplies checked (table);
    for (size_t i = 0; i < checked.checkers.size(); ++i)
    {
        const auto& checker = *checked.checkers[i];
        SCOPED_TRACE (table[i].reply);
        EXPECT_EQ (checker.statusCode, 200);
        EXPECT_FALSE (checker.updateAvailable);
        // An unreadable record leaves latest at the running 1.4.0.
        EXPECT_EQ (checker.latestVersion, (VersionNumber { 1, 4, 0 }));
        EXPECT_EQ (checker.outcome, PluginLatestVersionChecker::Outcome::failed);
        EXPECT_EQ (checker.failureReason, "the reply's version record is not valid: " + table[i].reason);
    }
}

// Eleven table rows, of which rows 0 and 1 succeed, are followed by three unanswered addresses,
// giving 14 checkers. Each must end in exactly one call whose failure reason matches, with an
// empty reason meaning a completed outcome.
TEST (PluginLatestVersionChecker, EveryFailedRequestEndsInOneCallThatSaysWhy)
{
    const auto newer = linuxEntry ("2.0.0", "https://www.korvane.com/Fathomrig.deb");
    // Drops the record's closing "}" and adds a 70000-character field. This keeps the reply
    // well-formed JSON but over 65536 bytes, so this row fails on size, not syntax.
    auto padded = newer.dropLastCharacters (1) + ", \"pad\": \"" + juce::String::repeatedString ("x", 70000) + "\"}";
    // Cut off right after a reply that parses: only the announced length shows it is not whole.
    auto cut = LoopbackHttpServer::text (newer + juce::String::repeatedString (" ", 100));
    // The announced length counts the 100 trailing spaces but only the record's own bytes are
    // sent. The body that arrives parses, so only the length mismatch can flag it.
    cut.cutAfter = newer.getNumBytesAsUTF8();
    // Saved by an editor that starts UTF-8 files with a byte order mark: a good reply.
    auto withMark = LoopbackHttpServer::text (newer);
    // Replaces the body with a three-byte mark followed by the record's bytes.
    withMark.body = juce::MemoryBlock ("\xef\xbb\xbf", 3);
    withMark.body.append (newer.toRawUTF8(), newer.getNumBytesAsUTF8());
    // A server that keeps the head coming and never ends it.
    juce::WaitableEvent never;
    auto stalled = LoopbackHttpServer::text (newer);
    stalled.stallHead = true;
    stalled.hold = &never;
    // stalledRow must index the stalled entry in the table; the assertion below guards against
    // reordering.
    constexpr int stalledRow = 9, stalledLimitMs = 2000;

    // One server uses a self-signed certificate, the other one made for a different name. Both
    // must be refused as untrusted.
    online_test::SelfSignedTlsServer tls, tlsForAnotherName ("updates.example.com");
    ASSERT_GT (tls.port, 0);
    ASSERT_GT (tlsForAnotherName.port, 0);
    ReplyServer replies;
    const struct
    {
        LoopbackHttpServer::Reply reply;
        int status;
        bool update;
        juce::String reason;
    } table[] = {
        { LoopbackHttpServer::text (newer), 200, true, {} }, // the control: the same reply, served well
        { withMark, 200, true, {} },
        { LoopbackHttpServer::redirect ("/row0/" + juce::String (appId) + ".json"), 302, false,
          "the update server answered 302 (a redirect, which is not followed)" },
        { LoopbackHttpServer::text (newer, 404), 404, false, "the update server answered 404 (not found)" },
        { LoopbackHttpServer::text (newer, 500), 500, false, "the update server answered 500 (internal server error)" },
        { LoopbackHttpServer::text ("{\"Linux\": {\"version\": \"2.0.0\", "), 200, false, "the reply is not a valid version record" },
        { LoopbackHttpServer::text (padded), 200, false, "the reply is larger than 64 KB" },
        { LoopbackHttpServer::text (juce::String::repeatedString ("[", 60000)), 200, false, "the reply is not a valid version record" },
        { cut, 200, false, "the reply broke off before its end" },
        { stalled, 200, false, "no answer came within 2 seconds" },
        { LoopbackHttpServer::text ("{\"Windows\": {\"version\": \"2.0.0\", \"url\": \"https://k.example/F.msi\"}}"), 200, false,
          "the reply holds no version for Linux" },
    };
    const int rows = (int) std::size (table);
    // Fails fast if a table edit moves the stalled row away from stalledRow.
    ASSERT_TRUE (table[stalledRow].reply.stallHead);
    for (int i = 0; i < rows; ++i)
        replies.replies[ReplyServer::path (i)] = table[i].reply;
    replies.start();

    std::vector<std::unique_ptr<PluginLatestVersionChecker>> checkers;
    const auto config = online_test::configFor (*replies.server);
    for (int i = 0; i < rows; ++i)
        checkers.push_back (std::make_unique<PluginLatestVersionChecker> (
            PluginLatestVersionChecker::makeUpdateUrl (replies.root (i), appId), config));
    // Lowered so the stalled row gives up within the 2 seconds named in its reason.
    checkers[stalledRow]->checkTimeLimitMs = stalledLimitMs;
    // No server at all, and servers whose certificates nobody vouches for: in the download's words.
    const std::pair<juce::String, juce::String> unanswered[] = {
        { "http://127.0.0.1:9/Korvane-Fathomrig.json", "no connection could be made to the update server" },
        { tls.url ("/Korvane-Fathomrig.json"), "the update server's certificate is not trusted" },
        { tlsForAnotherName.url ("/Korvane-Fathomrig.json"), "the update server's certificate is not trusted" },
    };
    // These take raw addresses rather than makeUpdateUrl, so they bypass the ReplyServer entirely.
    for (const auto& [address, reason] : unanswered)
        checkers.push_back (std::make_unique<PluginLatestVersionChecker> (address, config));
    std::vector<RecordingListener> listeners (checkers.size());
    checkAll (checkers, listeners);

    for (size_t i = 0; i < checkers.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& checker = *checkers[i];
        const auto inTable = i < (size_t) rows;
        // Checkers past the table map to unanswered entries: with 11 rows, checker 12 takes
        // unanswered[1], the first TLS server.
        const auto reason = inTable ? table[i].reason : unanswered[i - (size_t) rows].second;
        EXPECT_EQ (listeners[i].calls, 1);
        EXPECT_TRUE (checker.done);
        EXPECT_EQ (checker.updateAvailable, inTable && table[i].update);
        EXPECT_EQ (checker.outcome, reason.isEmpty() ? PluginLatestVersionChecker::Outcome::completed
                                                     : PluginLatestVersionChecker::Outcome::failed);
        EXPECT_EQ (checker.failureReason, reason);
        if (i != (size_t) stalledRow)
        {
            // Unanswered checkers got no HTTP reply, so their status is expected to be 0.
            EXPECT_EQ (checker.statusCode, inTable ? table[i].status : 0);
        }
    }
}

// The first check shows the usual untrusted-certificate reason. The second starts inside an empty
// root folder, where no certificate authorities can be found. That needs root privileges, so the
// test is skipped without them. Both checks share one listener, so its count reaches 2.
TEST (PluginLatestVersionChecker, SaysWhenTheSystemHasNoTrustedCertificateAuthorities)
{
    online_test::SelfSignedTlsServer tls;
    ASSERT_GT (tls.port, 0);
    const auto config = cmn::OnlineConfig::load();
    PluginLatestVersionChecker onThisSystem (tls.url ("/Korvane-Fathomrig.json"), config),
        withoutAuthorities (tls.url ("/Korvane-Fathomrig.json"), config);
    RecordingListener listener;
    onThisSystem.check (&listener);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }));
    EXPECT_EQ (onThisSystem.failureReason, "the update server's certificate is not trusted");

    const online_test::EmptyRootFolder emptyRoot;
    if (! emptyRoot.startInside ([&] { withoutAuthorities.check (&listener); }))
        GTEST_SKIP() << "showing a thread a system without certificate authorities needs root";
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 2; }));
    EXPECT_EQ (withoutAuthorities.outcome, PluginLatestVersionChecker::Outcome::failed);
    EXPECT_EQ (withoutAuthorities.failureReason, "this system has no trusted certificate authorities installed "
                                                 "(the ca-certificates package), so the update server's certificate "
                                                 "cannot be checked");
}

// The checker stays busy from check until its hand-over. The 1200 ms pump after the first call
// leaves time for a second call to show. The call must come at least 1000 ms after the server's
// last reply byte.
TEST (PluginLatestVersionChecker, HandsTheResultOverOnceNoSoonerThanASecondAfterTheReply)
{
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text (linuxEntry ("1.4.0", "u")); });
    PluginLatestVersionChecker checker (server.url ("/Korvane-Fathomrig.json"), online_test::configFor (server));
    RecordingListener listener;
    checker.check (&listener);
    EXPECT_TRUE (checker.isBusy());
    ASSERT_TRUE (waitUntil ([&] { return listener.calls > 0; }));
    pump (1200);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_GE (listener.lastCallMs - server.getLastReplyEndMs(), 1000.0);
    EXPECT_FALSE (checker.isBusy());
}

TEST (PluginLatestVersionChecker, AFoundUpdateStaysOfferedAfterAFailingCheck)
{
    // Atomic because the handler reads it on the server's thread.
    std::atomic<bool> failing { false };
    LoopbackHttpServer server ([&] (const juce::String&)
                               {
                                   return failing ? LoopbackHttpServer::text ("gone", 503)
                                                  : LoopbackHttpServer::text (linuxEntry ("1.5.0", "https://k.example/F.deb"));
                               });
    PluginLatestVersionChecker checker (server.url ("/Korvane-Fathomrig.json"), online_test::configFor (server));
    RecordingListener listener;
    checker.check (&listener);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }));
    ASSERT_TRUE (checker.updateAvailable);

    failing = true;
    // Waits out the first check's busy period before starting another.
    ASSERT_TRUE (waitUntil ([&] { return ! checker.isBusy(); }));
    checker.check (&listener);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 2; }));
    // The status reflects the failed request, while the offer fields still hold the earlier
    // reply's values.
    EXPECT_EQ (checker.statusCode, 503);
    EXPECT_TRUE (checker.done && checker.updateAvailable);
    EXPECT_EQ (checker.newVersionUrl, "https://k.example/F.deb");
    EXPECT_EQ (checker.latestVersion, (VersionNumber { 1, 5, 0 }));
}

// Runs twice: once against a server that never answers, and once against one that trickles a
// 1,000,000-byte body at 2 ms steps. Destroying the checker mid-request must close the connection
// and must never call the listener.
TEST (PluginLatestVersionChecker, ClosingDuringARequestAbandonsItAtOnce)
{
    for (const bool answersAtAll : { false, true })
    {
        LoopbackHttpServer server ([answersAtAll] (const juce::String&)
                                   {
                                       LoopbackHttpServer::Reply reply;
                                       reply.hang = ! answersAtAll;
                                       reply.body.setSize (1000000);
                                       reply.trickleDelayMs = 2;
                                       return reply;
                                   });
        auto checker = std::make_unique<PluginLatestVersionChecker> (server.url ("/Korvane-Fathomrig.json"),
                                                                     online_test::configFor (server));
        RecordingListener listener;
        checker->check (&listener);
        // The reset waits until the server has seen the request, so the abandon happens
        // mid-request rather than before connecting.
        ASSERT_TRUE (waitUntil ([&] { return server.getRequestedPaths().size() == 1; }));
        pump (50);
        checker.reset();
        // A forced stop of the thread would leave the connection open for good; a cancelled
        // request closes it.
        EXPECT_TRUE (waitUntil ([&] { return server.getClientsGone() == 1; }, 600000)) << answersAtAll;
        pump (1200);
        // 1200 ms more covers a one-second hand-over, so a call from the destroyed checker would
        // be counted.
        EXPECT_EQ (listener.calls, 0);
    }
}

// 60000 bytes at 5 ms each is 300 seconds. With a 1500 ms limit the check must end long before
// that, having received less than the whole body. No update is then offered, although the record
// names 2.0.0.
TEST (PluginLatestVersionChecker, ASteadyButSlowServerHoldsTheCheckNoLongerThanItsTimeLimit)
{
    // 200 bytes a second: fast enough for any stall guard, and five minutes for the whole reply.
    const auto reply = linuxEntry ("2.0.0", "https://www.korvane.com/Fathomrig.deb").paddedRight (' ', 60000);
    LoopbackHttpServer server ([&reply] (const juce::String&)
                               {
                                   auto r = LoopbackHttpServer::text (reply);
                                   r.trickleDelayMs = 5;
                                   return r;
                               });
    PluginLatestVersionChecker checker (server.url ("/Korvane-Fathomrig.json"), online_test::configFor (server));
    EXPECT_EQ (checker.checkTimeLimitMs, PluginLatestVersionChecker::defaultCheckTimeLimitMs);
    // The default limit must not exceed one minute.
    EXPECT_LE (checker.checkTimeLimitMs, 60000);
    checker.checkTimeLimitMs = 1500;
    RecordingListener listener;
    checker.check (&listener);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }, 120000));
    EXPECT_FALSE (checker.updateAvailable);
    EXPECT_LT (server.getBodyBytesSent(), (juce::int64) reply.length());
}

//==============================================================================
TEST (OnlineUtils, TriesTheSitesInOrderAndStopsAtTheFirstAnswer)
{
    // A 404 still counts as an answer: any HTTP reply ends the search. The requested paths prove
    // "/fourth" is never tried. An empty list gives false.
    LoopbackHttpServer server ([] (const juce::String& path) { return LoopbackHttpServer::text ("", path == "/third" ? 404 : 200); });
    const juce::String closed ("http://127.0.0.1:9/");
    EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable ({ closed, closed, server.url ("/third"), server.url ("/fourth") }));
    EXPECT_EQ (server.getRequestedPaths(), juce::StringArray ("/third"));
    EXPECT_FALSE (cmn::OnlineUtils::isInternetAvailable ({ closed, closed, closed, closed }));
    EXPECT_FALSE (cmn::OnlineUtils::isInternetAvailable (juce::StringArray()));
}

TEST (OnlineUtils, FollowsUpToFiveRedirects)
{
    // Each "/hop/N" redirects to "/hop/N-1" and "/hop/0" serves text. So "/hop/5" needs five
    // redirects and "/hop/6" needs six, one past the limit.
    LoopbackHttpServer server ([] (const juce::String& path)
                               {
                                   const auto left = path.fromLastOccurrenceOf ("/", false, false).getIntValue();
                                   return left > 0 ? LoopbackHttpServer::redirect ("/hop/" + juce::String (left - 1))
                                                   : LoopbackHttpServer::text ("home");
                               });
    EXPECT_TRUE (cmn::OnlineUtils::canConnect (juce::URL (server.url ("/hop/5"))));
    EXPECT_FALSE (cmn::OnlineUtils::canConnect (juce::URL (server.url ("/hop/6"))));
}

TEST (OnlineConfig, ASettingsFileReplacesTheBuiltInValues)
{
    const cmn::OnlineConfig builtIn;
    EXPECT_TRUE (builtIn.updateRoot.startsWith ("https://") && builtIn.updateRoot.endsWith ("/"));
    EXPECT_EQ (builtIn.probeSites.size(), 4);
    // The built-in public key must decode to exactly 32 bytes.
    EXPECT_EQ (cmn::InstallerSignature::decodeBase64 (builtIn.updatePublicKey).getSize(), 32u);

    // The test main's settings point every address at a closed port of this machine.
    const auto guarded = cmn::OnlineConfig::load();
    for (const auto& address : guarded.probeSites)
        EXPECT_TRUE (address.startsWith ("http://127.0.0.1:")) << address;
    EXPECT_TRUE (guarded.updateRoot.startsWith ("http://127.0.0.1:"));
    EXPECT_TRUE (guarded.makerSite.startsWith ("http://127.0.0.1:"));

    // A file with some of the keys keeps the built-in values of the others.
    online_test::ScopedOnlineSettings restore;
    {
        juce::PropertiesFile settings (restore.file, cmn::OnlineConfig::getSettingsOptions());
        settings.clear();
        // Probe sites are stored newline-separated with surrounding spaces trimmed, and the key
        // value is trimmed too.
        settings.setValue (cmn::OnlineConfig::probeSitesKey, "http://127.0.0.1:9/a\n  http://127.0.0.1:9/b ");
        settings.setValue (cmn::OnlineConfig::updatePublicKeyKey, " key ");
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    const auto partial = cmn::OnlineConfig::load();
    EXPECT_EQ (partial.probeSites, juce::StringArray ("http://127.0.0.1:9/a", "http://127.0.0.1:9/b"));
    EXPECT_EQ (partial.updatePublicKey, "key");
    // Keys absent from the file keep their built-in values.
    EXPECT_EQ (partial.updateRoot, builtIn.updateRoot);
    EXPECT_EQ (partial.dealsPath, "/deals.json");
}

// allowsLoopbackHttp is expected true only when some address is plain http to a numeric loopback
// address. "localhost" is a name and fails, and https does not count. Each address is tried as the
// update root, a probe site and a banner link.
TEST (OnlineConfig, AllowsPlainHttpOnlyWhenItNamesALoopbackAddress)
{
    EXPECT_FALSE (cmn::OnlineConfig().allowsLoopbackHttp()) << "the built-in addresses";
    EXPECT_TRUE (cmn::OnlineConfig::load().allowsLoopbackHttp()) << "the test main's settings";

    const struct
    {
        const char* address;
        bool allows;
    } table[] = {
        { "http://127.0.0.1:8080/updates/", true },
        { "http://[::1]:8080/", true },
        { "https://127.0.0.1:8443/updates/", false },
        { "http://localhost:8080/updates/", false },
        { "http://www.korvane.com/updates/", false },
        { "file:///tmp/updates/", false },
    };
    for (const auto& row : table)
    {
        cmn::OnlineConfig withRoot, withProbe, withBanner;
        withRoot.updateRoot = row.address;
        // set (3) replaces the fourth of the four built-in probe sites.
        withProbe.probeSites.set (3, row.address);
        withBanner.bannerLinks.add (row.address);
        EXPECT_EQ (withRoot.allowsLoopbackHttp(), row.allows) << row.address;
        EXPECT_EQ (withProbe.allowsLoopbackHttp(), row.allows) << row.address;
        EXPECT_EQ (withBanner.allowsLoopbackHttp(), row.allows) << row.address;
    }
}

// One checker is fed a sequence of replies. Each readable record replaces every offer field or
// clears them all, and a failed request leaves everything as it was. latestVersion follows the
// last record the checker accepted, e.g. it stays 1.6.0 after the 1.7.0 record without an address.
TEST (PluginLatestVersionChecker, EachReplyReplacesTheWholeOfferOrClearsIt)
{
    const juce::String full (R"({"Linux": {"version": "1.5.0", "url": "https://k.example/A.deb", "notes": "A", "size": 100, "signature": "c2lnQQ=="}})");
    const struct
    {
        LoopbackHttpServer::Reply reply;
        bool update;
        VersionNumber offered, latest;
        const char *url, *notes, *signature;
        juce::int64 size;
    } table[] = {
        { LoopbackHttpServer::text (full), true, { 1, 5, 0 }, { 1, 5, 0 }, "https://k.example/A.deb", "A", "c2lnQQ==", 100 },
        // An older version clears the offer, whatever came before.
        { LoopbackHttpServer::text (R"({"Linux": {"version": "1.3.0", "url": "https://k.example/B.deb", "signature": "c2lnQg=="}})"),
          false, {}, { 1, 3, 0 }, "", "", "", 0 },
        { LoopbackHttpServer::text (full), true, { 1, 5, 0 }, { 1, 5, 0 }, "https://k.example/A.deb", "A", "c2lnQQ==", 100 },
        // A newer offer without notes, size or signature keeps none of the last one's.
        { LoopbackHttpServer::text (R"({"Linux": {"version": "1.6.0", "url": "https://k.example/C.deb"}})"), true, { 1, 6, 0 },
          { 1, 6, 0 }, "https://k.example/C.deb", "", "", 0 },
        // A failed request changes nothing.
        { LoopbackHttpServer::text ("gone", 503), true, { 1, 6, 0 }, { 1, 6, 0 }, "https://k.example/C.deb", "", "", 0 },
        // So does a record that cannot be read (a newer version without an address).
        { LoopbackHttpServer::text (R"({"Linux": {"version": "1.7.0", "url": ""}})"), false, {}, { 1, 6, 0 }, "", "", "", 0 },
        { LoopbackHttpServer::text (full), true, { 1, 5, 0 }, { 1, 5, 0 }, "https://k.example/A.deb", "A", "c2lnQQ==", 100 },
        { LoopbackHttpServer::text (R"({"Windows": {"version": "2.0.0", "url": "https://k.example/W.msi"}})"), false, {}, { 1, 5, 0 }, "", "", "", 0 },
    };
    // Atomic because the server thread reads it while the loop advances it.
    std::atomic<int> row { 0 };
    LoopbackHttpServer server ([&] (const juce::String&) { return table[row].reply; });
    PluginLatestVersionChecker checker (server.url ("/Korvane-Fathomrig.json"), online_test::configFor (server));
    RecordingListener listener;
    for (; row < (int) std::size (table); ++row)
    {
        const auto& expected = table[row];
        SCOPED_TRACE (row.load());
        // Each check waits for the previous one's busy period to end.
        ASSERT_TRUE (waitUntil ([&] { return ! checker.isBusy(); }));
        checker.check (&listener);
        // One call per check so far, so after row n the count must be n + 1.
        ASSERT_TRUE (waitUntil ([&] { return listener.calls == row + 1; }));
        EXPECT_EQ (checker.updateAvailable, expected.update);
        EXPECT_EQ (checker.newVersion, expected.offered);
        EXPECT_EQ (checker.latestVersion, expected.latest);
        EXPECT_EQ (checker.newVersionUrl, expected.url);
        EXPECT_EQ (checker.releaseNotes, expected.notes);
        EXPECT_EQ (checker.newVersionSignature, expected.signature);
        EXPECT_EQ (checker.newVersionSize, expected.size);
    }
}
