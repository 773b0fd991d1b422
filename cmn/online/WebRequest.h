#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

namespace cmn
{

/** One GET request of the update services, on libcurl, that can be abandoned at once. It follows
    redirects itself so that every address it visits is checked, hands the body over in chunks as
    they arrive, and is cancelled from whichever thread asks the reading thread to exit: closing
    the editor while a server trickles data never waits for the server. (JUCE's own stream can only
    be cancelled between waits of up to a second.) */
class WebRequest : private juce::Thread::Listener
{
public:
    static constexpr int chunkSize = 8192;

    /** The request cancels itself when readingThread is asked to exit; null for no thread.
        allowLoopbackHttp: plain http to a loopback address is accepted too (see isAllowedAddress). */
    explicit WebRequest (juce::Thread* readingThread = nullptr, bool allowLoopbackHttp = false);
    /** The request cancels itself when the pool job is asked to exit. */
    WebRequest (juce::ThreadPoolJob& readingJob, bool allowLoopbackHttp);
    ~WebRequest() override;

    /** https; with allowLoopbackHttp also plain http to a loopback address (127.x.x.x or [::1]),
        which only a configuration naming such an address allows (OnlineConfig::allowsLoopbackHttp).
        Every other scheme (file://, ftp://...) is refused, and so is an address with a blank or a
        control character. */
    static bool isAllowedAddress (const juce::String& address, bool allowLoopbackHttp);
    /** Whether the address holds a blank or a control character, which no address may. */
    static bool hasBlankOrControlCharacter (const juce::String& address);
    /** An https address with a host: the only kind handed to the browser. */
    static bool isHttpsAddress (const juce::String& address);

    /** Ends the whole request, redirects, waits and body included, as failed once this much time
        has passed since open; 0 (the default) sets no limit. */
    void setTotalTimeLimit (int milliseconds) noexcept { totalTimeLimitMs = milliseconds; }
    /** Accepts plain http to any host as well, and redirects to it: only for the reachability
        probe, which reads nothing of what it is sent. */
    void acceptPlainHttpToAnyHost() noexcept { plainHttpToAnyHost = true; }

    /** Sends the GET and follows up to maxRedirects redirects: to https, or to plain http only on
        the loopback server the request is already on, so a redirect never opens the way to plain
        http. True when a response of any status arrived; false when none did, when an address was
        refused or when the request was cancelled. Transfers that stall (below 100 bytes a
        second for the timeout) are abandoned as failed. */
    bool open (const juce::String& address, int connectionTimeoutMs, int maxRedirects);
    /** The last open stopped at a redirect to an address it refused (getAddress tells which). */
    bool redirectWasRefused() const noexcept { return refusedRedirect; }
    /** Why the last open brought no 200 response, in words for the user, naming the peer as given
        ("the server answered 404 (not found)", "too many redirects", "the server's certificate is
        not trusted"); empty after a 200. */
    juce::String describeFailure (const juce::String& server = "the server") const;

    enum class BodyResult
    {
        complete,  ///< the whole body arrived, as long as the server announced
        refused,   ///< the consumer returned false
        broken,    ///< the transfer failed or ended short of the announced length
        cancelled  ///< the request was cancelled
    };

    /** Hands the body to consume in chunks of at most chunkSize bytes, in order, until it ends,
        the request is cancelled or consume returns false. Only bytes actually received are handed. */
    BodyResult readBody (const std::function<bool (const char* data, int size)>& consume);

    /** open, then readBody of a 200 response into body. True only when the whole body arrived
        and was at most maxBytes long; any other status, a refused or broken transfer or a longer
        body gives false. */
    bool fetch (const juce::String& address, int connectionTimeoutMs, int maxRedirects, size_t maxBytes,
                juce::MemoryBlock& body);

    /** A server's reply read as JSON: void when it is no UTF-8 or holds a NUL (JUCE's strings read past the end of
        a sequence cut short), does not parse, or when its brackets nest deeper than maxNesting
        (JUCE's parser recurses once per level). */
    static juce::var parseJsonReply (const juce::MemoryBlock& body, int maxNesting);

    /** Abandons the request from any thread; a connect or read in progress returns at once. */
    void cancel();

    /** Status of the last response; 0 when no connection was made. */
    int getStatusCode() const noexcept { return statusCode; }
    /** The address of the last response, or the refused address a redirect pointed to. */
    const juce::String& getAddress() const noexcept { return address; }

private:
    struct Transfer;

    void exitSignalSent() override { cancel(); }
    bool connectTo (const juce::String& url, int connectionTimeoutMs);
    bool isAllowedRedirect (const juce::String& from, const juce::String& to) const;
    bool accepts (const juce::String& candidate) const;
    /** Moves the transfer on, waiting for the network; false once it ended or was cancelled. */
    bool step();

    juce::Thread* const readingThread;
    juce::ThreadPoolJob* const readingJob = nullptr;
    const bool allowLoopbackHttp;
    bool plainHttpToAnyHost = false;
    int totalTimeLimitMs = 0;
    juce::uint32 openedAtMs = 0;
    bool refusedRedirect = false, tooManyRedirects = false;
    // libcurl's code for the last connection that brought no response.
    int connectionResult = 0;
    // Guards the transfer's replacement against a cancel from another thread.
    juce::CriticalSection transferLock;
    std::unique_ptr<Transfer> transfer;
    std::atomic<bool> cancelled { false };
    int statusCode = 0;
    // The last response's Content-Length, or -1 when it gave none.
    juce::int64 contentLength = -1;
    juce::String address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequest)
};

} // namespace cmn
