/*
 * Tests the HTTP request class on its own. It checks which addresses are accepted, that a body
 * arrives byte for byte or is reported broken, and that redirects are followed up to a count with
 * unsafe targets refused. It also checks that a reading thread's exit request cancels a slow read
 * and how strictly a reply is read as JSON. Most tests go through fetch, which opens one request
 * and reads its body into an Outcome.
 */
#include "OnlineTestSupport.h"
#include "cmn/online/WebRequest.h"

#include <gtest/gtest.h>

using cmn::WebRequest;

// With the loopback flag, plain http is accepted only to numeric 127.x addresses or [::1],
// including the short "127.1" and hex "0x7f.0.0.1" forms. Refused are names such as localhost,
// hosts that merely begin with 127 digits, user-info, fragment and backslash tricks, other
// schemes, spaces or newlines, a missing scheme or host, and the empty string. The scheme is
// matched without regard to case.
TEST (WebRequest, AcceptsOnlyHttpsOrWhenAllowedPlainHttpToALoopbackAddress)
{
    const struct
    {
        const char* address;
        bool allowed;
    } table[] = {
        { "https://www.korvane.com/updates/Fathomrig.deb", true },
        { "HTTPS://downloads.example.com:8443/x.deb", true },
        { "http://127.0.0.1:8080/x.deb", true },
        { "http://127.12.0.1/x.deb", true },
        { "http://[::1]:8080/x.deb", true },
        { "http://www.korvane.com/x.deb", false },
        { "http://localhost/x.deb", false },
        { "http://127.0.0.1.example.com/x.deb", false },
        { "http://127.0.0.1@example.com/x.deb", false },
        { "http://example.com#@127.0.0.1/x.deb", false },
        { "http://127.1/x.deb", true },
        { "http://0x7f.0.0.1/x.deb", true },
        { "http://127.0.0.1\\@example.com/x.deb", false },
        { "http://128.0.0.1/x.deb", false },
        { "http://[::2]/x.deb", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/x.deb", false },
        { "https://", false },
        { "https://host/x deb", false },
        { "https://host/x\ndeb", false },
        { "127.0.0.1/x.deb", false },
        { "", false },
    };
    for (const auto& row : table)
    {
        EXPECT_EQ (WebRequest::isAllowedAddress (row.address, true), row.allowed) << row.address;
        // Without the configuration's leave, only https.
        EXPECT_EQ (WebRequest::isAllowedAddress (row.address, false),
                   row.allowed && juce::String (row.address).startsWithIgnoreCase ("https:")) << row.address;
    }
}

namespace
{
// Byte i holds i * 7 wrapped to a char, so bytes that are lost or shifted make the comparison
// fail.
LoopbackHttpServer::Reply bytes (int size)
{
    juce::MemoryBlock block ((size_t) size);
    for (int i = 0; i < size; ++i)
        block[i] = (char) (i * 7);
    LoopbackHttpServer::Reply reply;
    reply.body = block;
    return reply;
}

struct Outcome
{
    bool responded = false;
    int status = 0;
    // Starts as broken, so a request that never opened reads as broken.
    WebRequest::BodyResult body = WebRequest::BodyResult::broken;
    juce::MemoryBlock received;
    juce::String address;
    bool redirectRefused = false;
};

Outcome fetch (const juce::String& address, int maxRedirects, bool allowLoopbackHttp = true)
{
    Outcome outcome;
    WebRequest request (nullptr, allowLoopbackHttp);
    // The status, final address and redirect refusal are read right after open. The body is read
    // only when open succeeded, and the callback returns true to keep reading.
    outcome.responded = request.open (address, 5000, maxRedirects);
    outcome.status = request.getStatusCode();
    outcome.address = request.getAddress();
    outcome.redirectRefused = request.redirectWasRefused();
    if (outcome.responded)
        outcome.body = request.readBody ([&outcome] (const char* data, int size)
                                         {
                                             outcome.received.append (data, (size_t) size);
                                             return true;
                                         });
    return outcome;
}
} // namespace

// The 100000-byte body must arrive intact. Cut after 40000 bytes, it must be reported broken with
// at most 40000 bytes received.
TEST (WebRequest, HandsOverExactlyTheBytesOfAWholeBodyAndReportsABrokenOne)
{
    LoopbackHttpServer server ([] (const juce::String& path)
                               {
                                   auto reply = bytes (100000);
                                   if (path == "/cut")
                                       reply.cutAfter = 40000;
                                   if (path == "/unannounced")
                                       reply.announcedLength = -2;
                                   return reply;
                               });
    const auto whole = fetch (server.url ("/whole"), 0);
    EXPECT_EQ (whole.status, 200);
    EXPECT_EQ (whole.body, WebRequest::BodyResult::complete);
    EXPECT_EQ (whole.received, bytes (100000).body);

    const auto cut = fetch (server.url ("/cut"), 0);
    EXPECT_EQ (cut.body, WebRequest::BodyResult::broken);
    EXPECT_LE (cut.received.getSize(), 40000u);

    // Without a length the close is the end: only the caller can tell whether that was enough.
    const auto unannounced = fetch (server.url ("/unannounced"), 0);
    EXPECT_EQ (unannounced.body, WebRequest::BodyResult::complete);
    EXPECT_EQ (unannounced.received.getSize(), 100000u);
}

TEST (WebRequest, FollowsRedirectsItselfAndRefusesUnsafeTargets)
{
    // Set after construction because the handler needs the server's port. No request reaches the
    // handler before that assignment.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server ([&self] (const juce::String& path)
                               {
                                   if (path.startsWith ("/hop/"))
                                   {
                                       const auto left = path.fromLastOccurrenceOf ("/", false, false).getIntValue();
                                       return LoopbackHttpServer::redirect (left > 0 ? "/hop/" + juce::String (left - 1) : "/target");
                                   }
                                   if (path == "/to-name")
                                       return LoopbackHttpServer::redirect ("http://localhost:" + juce::String (self->getPort()) + "/target");
                                   if (path == "/to-file")
                                       return LoopbackHttpServer::redirect ("file:///etc/hostname");
                                   if (path == "/to-other-port")
                                       return LoopbackHttpServer::redirect ("http://127.0.0.1:" + juce::String (self->getPort() + 1) + "/target");
                                   return LoopbackHttpServer::text ("target");
                               });
    self = &server;

    // "/hop/4" takes four redirects to "/hop/0" and one more to "/target", five in all, exactly
    // the limit. "/hop/5" needs six, so the last 302 is returned as the response.
    const auto fiveHops = fetch (server.url ("/hop/4"), 5);
    EXPECT_EQ (fiveHops.status, 200);
    EXPECT_FALSE (fiveHops.redirectRefused);
    EXPECT_EQ (fiveHops.address, server.url ("/target"));

    const auto sixHops = fetch (server.url ("/hop/5"), 5);
    EXPECT_TRUE (sixHops.responded);
    EXPECT_EQ (sixHops.status, 302);

    const auto noneFollowed = fetch (server.url ("/hop/0"), 0);
    EXPECT_EQ (noneFollowed.status, 302);

    // A redirect leads to plain http only on the loopback server the request is already on.
    for (const auto* path : { "/to-name", "/to-file", "/to-other-port" })
    {
        const auto refused = fetch (server.url (path), 5);
        EXPECT_FALSE (refused.responded) << path;
        EXPECT_TRUE (refused.redirectRefused) << path;
        // After a refusal, the reported address is the refused target rather than the starting
        // one.
        EXPECT_NE (refused.address, server.url (path)) << "the refused target";
    }
    // Without the configuration's leave, not even the first address.
    const auto notAllowed = fetch (server.url ("/target"), 5, false);
    EXPECT_FALSE (notAllowed.responded);
    // Five hops and the target, six hops, one unfollowed, and the three refused redirects' sources.
    const auto paths = server.getRequestedPaths();
    // 6 + 6 + 1 + 3 = 16 requests. The disallowed fetch adds none, and "/target" is reached only
    // by the five-hop fetch.
    EXPECT_EQ (paths.size(), 6 + 6 + 1 + 3) << paths.joinIntoString (" ");
    EXPECT_EQ (std::count (paths.begin(), paths.end(), juce::String ("/target")), 1);
}

TEST (WebRequest, AnExitRequestToTheReadingThreadCancelsAReadFromAServerThatTrickles)
{
    LoopbackHttpServer server ([] (const juce::String&)
                               {
                                   auto reply = bytes (10 * 1000 * 1000);
                                   // Fast enough that curl's own low-speed abort never ends it.
                                   reply.trickleDelayMs = 2;
                                   return reply;
                               });

    struct Reader : juce::Thread
    {
        explicit Reader (juce::String a) : juce::Thread ("reader"), address (std::move (a)) {}
        void run() override
        {
            // The request is given its own thread, so it can notice the thread's exit request
            // while reading.
            WebRequest request (this, true);
            if (request.open (address, 5000, 0))
                result = request.readBody ([this] (const char*, int size) { received += size; return true; });
        }
        const juce::String address;
        std::atomic<juce::int64> received { 0 };
        // Starts as complete, so the expected cancelled result can only come from readBody.
        std::atomic<WebRequest::BodyResult> result { WebRequest::BodyResult::complete };
    } reader (server.url ("/slow"));

    reader.startThread();
    // Waits until body bytes flow, so the exit request lands during the read rather than during
    // connecting.
    ASSERT_TRUE (waitUntil ([&] { return server.getBodyBytesSent() > 10; }));
    reader.signalThreadShouldExit();
    // Without the cancel this would wait for ten megabytes at a trickle.
    EXPECT_TRUE (reader.waitForThreadToExit (-1));
    EXPECT_EQ (reader.result.load(), WebRequest::BodyResult::cancelled);
    // The server must also see the connection closed.
    EXPECT_TRUE (waitUntil ([&] { return server.getClientsGone() == 1; }, 600000));
}

// With a nesting limit of 4, four brackets parse and five do not. Integer parts may have up to 18
// digits and exponents up to 4, while digits inside strings are unlimited. Broken UTF-8, an
// embedded NUL, an empty body or non-JSON text yield a void result.
TEST (WebRequest, ReadsAsJsonOnlyAReplyOfWholeUtf8WithinTheNesting)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool parses;
    };
    const Case cases[] {
        { "object", R"({"a": "\u00e9t\u00e9 \u00e9"})", true },
        { "UTF-8 text", "{\"a\": \"\xc3\xa9t\xc3\xa9\"}", true },
        { "nested to the limit", std::string (4, '[') + std::string (4, ']'), true },
        { "nested too deep", std::string (5, '[') + std::string (5, ']'), false },
        { "sequence cut short at the end", "{\"a\": 1, \"b\": \"\xf3\xf3", false },
        { "stray continuation byte", "{\"a\": \"\x80\"}", false },
        { "NUL inside", std::string ("{\"a\": 1}\0{\"b\": [", 16), false },
        { "whole part of 18 digits", "[-999999999999999999]", true },
        { "whole part of 19 digits", "[9999999999999999999]", false },
        { "long fraction", "[0.12345678901234567890123456789]", true },
        { "exponent of 4 digits", "[1.5e-00001234, 2E+9999]", true },
        { "exponent of 5 digits", "[1e12345]", false },
        { "minus before a number", "[- 5, -0.5e-3]", true },
        { "minus before no number", "[-\"]", false }, // JUCE's parser reads it as [14]
        { "digits in a text", "[\"12345678901234567890123456789e123456\"]", true },
        { "empty", "", false },
        { "no JSON", "<html></html>", false },
    };
    for (const auto& c : cases)
    {
        // Built from the size rather than as a C string, so the embedded NUL case keeps all 16
        // bytes.
        const juce::MemoryBlock body (c.bytes.data(), c.bytes.size());
        const auto reply = cmn::WebRequest::parseJsonReply (body, 4);
        EXPECT_EQ (! reply.isVoid(), c.parses) << c.name;
    }
}
