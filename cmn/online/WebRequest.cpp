/*
 * Runs one HTTP GET over libcurl in which every address is checked, redirects are followed by hand
 * and the body is streamed to a consumer, while another thread can cancel it. open clears the
 * per-request state, checks the first address with accepts, then calls connectTo once per
 * redirect. Each connectTo builds a fresh Transfer, swaps it in under transferLock and drives step
 * until the response head is complete. readBody then hands over the bytes that came early,
 * followed by each later chunk, through Transfer::hand. cancel sets the shared atomic flag and
 * wakes the transfer's poll, so open must run before readBody.
 */
#include "WebRequest.h"

#include <curl/curl.h>
#include <cstring>
#include <limits>
#include <map>

namespace cmn
{

namespace
{
/** Only addresses, never names: a name could be made to resolve anywhere. */
bool isLoopbackHost (const juce::String& host)
{
    // Only this exact bracketed spelling counts as the IPv6 loopback.
    if (host == "[::1]")
        return true;
    const auto parts = juce::StringArray::fromTokens (host, ".", "");
    if (parts.size() != 4)
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return parts[0] == "127";
}

// Only these five count as redirects, so a 300 or 304 comes back from open as an ordinary
// response.
bool isRedirectStatus (long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The function-local static runs curl_global_init once per process. A failure is remembered, so
// every later connectTo fails at once.
bool initialiseCurl()
{
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

/** Whether JUCE's JSON parser reads the text without undefined behaviour: it recurses once per
    level of brackets, gathers a number's whole part in a 64-bit integer and its exponent in an int,
    all without bounds. */
bool isSafeJson (const juce::String& text, int maxNesting)
{
    // 18 whole digits stay below the 64-bit limit of about 9.2e18, which has 19 digits, and 4
    // exponent digits stay inside an int. So "1234567890123456789" is refused.
    constexpr int maxWholeDigits = 18, maxExponentDigits = 4;
    int depth = 0, wholeDigits = 0;
    // -1 outside an exponent, else its digits after any leading zeros.
    int exponentDigits = -1;
    bool inString = false, escaped = false, inFraction = false, afterMinus = false;
    juce::juce_wchar previous = 0;
    for (auto c : text)
    {
        // The digit and number checks below use the state from before this character, so a closing
        // quote still counts as string text.
        const auto wasInString = inString;
        // The parser takes whatever follows a minus and its blanks for a digit.
        if (afterMinus && ! juce::CharacterFunctions::isWhitespace (c))
        {
            if (! juce::CharacterFunctions::isDigit (c))
                return false;
            afterMinus = false;
        }
        // Brackets inside strings, escaped quotes included, are not counted. With maxNesting 2,
        // the third "[" of "[[[" is refused.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maxNesting)
            return false;
        else if (c == ']' || c == '}')
            --depth;

        // Digits outside strings count toward the whole part unless a '.' came straight after a
        // digit. Any non-digit resets the count, so "12,34" counts 2 and then 2.
        if (! wasInString && juce::CharacterFunctions::isDigit (c))
        {
            if (exponentDigits >= 0)
            {
                // Leading zeros of an exponent are not counted. "1e00001" counts one exponent
                // digit, while "1e12345" reaches 5 and is refused.
                if ((exponentDigits > 0 || c != '0') && ++exponentDigits > maxExponentDigits)
                    return false;
            }
            else if (! inFraction && ++wholeDigits > maxWholeDigits)
                return false;
        }
        else
        {
            const auto afterDigit = juce::CharacterFunctions::isDigit (previous);
            // An 'e' starts an exponent only straight after a digit. A sign directly after that
            // 'e' keeps the exponent open, so "1e-5" counts the 5 and does not mark the minus as a
            // number's sign.
            const auto exponentStarts = ! wasInString && (c == 'e' || c == 'E') && afterDigit;
            const auto exponentSign = ! wasInString && (c == '+' || c == '-') && (previous == 'e' || previous == 'E')
                                      && exponentDigits == 0;
            afterMinus = afterMinus || (! wasInString && c == '-' && ! exponentSign);
            // inFraction holds only from a '.' right after a digit; the digits that follow leave
            // it set until the next non-digit.
            inFraction = ! wasInString && c == '.' && afterDigit;
            exponentDigits = exponentStarts || exponentSign ? 0 : -1;
            wholeDigits = 0;
        }
        previous = c;
    }
    return true;
}
} // namespace

//==============================================================================
/** One libcurl transfer: the easy handle in a multi handle of its own, so that another thread can
    wake the wait for the network. */
struct WebRequest::Transfer
{
    // Each Transfer owns its own multi handle holding one easy handle. If adding the easy handle
    // fails, it is freed and nulled so that setUp reports failure.
    Transfer() : multi (curl_multi_init()), easy (curl_easy_init())
    {
        if (multi != nullptr && easy != nullptr && curl_multi_add_handle (multi, easy) != CURLM_OK)
            curl_easy_cleanup (std::exchange (easy, nullptr));
    }

    // The easy handle leaves the multi handle before either is cleaned up.
    ~Transfer()
    {
        if (easy != nullptr)
        {
            curl_multi_remove_handle (multi, easy);
            curl_easy_cleanup (easy);
        }
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    /** totalTimeMs: what is left of the request's time limit; 0 for none. */
    bool setUp (const juce::String& url, int connectionTimeoutMs, int totalTimeMs)
    {
        // The stall window in whole seconds, rounded up and at least 1: 2500 ms gives 3 s and 0 ms
        // gives 1 s.
        const auto timeoutSeconds = (long) juce::jmax (1, (connectionTimeoutMs + 999) / 1000);
        // The chain stops at the first option that fails. Redirects are not followed by libcurl so
        // open can check each target, and only http and https may be used. A transfer is dropped
        // when it runs below 100 bytes a second for timeoutSeconds. The callbacks get this
        // Transfer, which therefore lives on the heap and never moves.
        return multi != nullptr && easy != nullptr && curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) totalTimeMs) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_USERAGENT, (juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version).toRawUTF8()) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
    }

    // Called once per header line; returning anything other than length aborts the transfer.
    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto length = size * count;
        const juce::String line (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + length));
        // A new status line starts the headers of another response; an interim 1xx one is not the answer.
        if (line.startsWith ("HTTP/"))
            t.interim = line.fromFirstOccurrenceOf (" ", false, false).startsWithChar ('1');
        else if (line.trim().isEmpty() && ! t.interim)
            t.headersDone = true;
        return length;
    }

    // Body bytes also mark the head as done. Before readBody installs a consumer, the bytes are
    // kept in early; returning 0 makes libcurl abort with a write error.
    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto length = size * count;
        t.headersDone = true;
        if (t.consume == nullptr)
        {
            t.early.append (data, length);
            return length;
        }
        if (! t.hand (data, length))
        {
            t.refused = true;
            return 0;
        }
        return length;
    }

    /** Passes bytes on to the consumer in chunks of at most chunkSize. */
    bool hand (const char* data, size_t length)
    {
        // For 20000 bytes with chunkSize 8192 this hands 8192, 8192 and then 3616. received counts
        // only the chunks that were accepted.
        for (size_t done = 0; done < length;)
        {
            const auto piece = (int) juce::jmin ((size_t) chunkSize, length - done);
            if (! (*consume) (data + done, piece))
                return false;
            done += (size_t) piece;
            received += piece;
        }
        return true;
    }

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool interim = false, headersDone = false, finished = false, refused = false;
    CURLcode result = CURLE_OK;
    // Body bytes that came with the headers, before anyone asked for the body.
    juce::MemoryBlock early;
    // Points at readBody's argument and is set only while readBody runs.
    const std::function<bool (const char*, int)>* consume = nullptr;
    juce::int64 received = 0;
};

//==============================================================================
WebRequest::WebRequest (juce::Thread* thread, bool loopbackHttp) : readingThread (thread), allowLoopbackHttp (loopbackHttp)
{
    if (readingThread != nullptr)
    {
        // The listener is added before the exit flag is checked, so no exit request can fall
        // between the two.
        readingThread->addListener (this);
        // An exit request made before the listener was in place counts too.
        if (readingThread->threadShouldExit())
            cancelled = true;
    }
}

WebRequest::WebRequest (juce::ThreadPoolJob& job, bool loopbackHttp)
    : readingThread (nullptr), readingJob (&job), allowLoopbackHttp (loopbackHttp)
{
    readingJob->addListener (this);
    if (readingJob->shouldExit())
        cancelled = true;
}

WebRequest::~WebRequest()
{
    // Waits for a cancel running on another thread, so the transfer outlives it.
    if (readingThread != nullptr)
        readingThread->removeListener (this);
    if (readingJob != nullptr)
        readingJob->removeListener (this);
}

namespace
{
struct AddressParts
{
    juce::String scheme, host, port;
};

/** The scheme, host and port of an address, lower case, as libcurl's own parser reads them (so the
    host checked is the host it would connect to); empty when the address does not parse or holds
    blanks or control characters. */
AddressParts partsOf (const juce::String& address)
{
    // An address with a blank or control character gives empty parts, which every caller treats as
    // refused because the host is empty.
    if (WebRequest::hasBlankOrControlCharacter (address))
        return {};
    std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> url (curl_url(), &curl_url_cleanup);
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), 0) != CURLUE_OK)
        return {};
    const auto part = [&url] (CURLUPart which)
    {
        char* text = nullptr;
        if (curl_url_get (url.get(), which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || text == nullptr)
            return juce::String();
        const auto result = juce::String (juce::CharPointer_UTF8 (text)).toLowerCase();
        curl_free (text);
        return result;
    };
    return { part (CURLUPART_SCHEME), part (CURLUPART_HOST), part (CURLUPART_PORT) };
}
} // namespace

bool WebRequest::hasBlankOrControlCharacter (const juce::String& address)
{
    // Covers the space, codes 0 to 31 and DEL.
    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return true;
    return false;
}

bool WebRequest::isAllowedAddress (const juce::String& address, bool loopbackHttp)
{
    const auto parts = partsOf (address);
    return parts.host.isNotEmpty()
           && (parts.scheme == "https" || (loopbackHttp && parts.scheme == "http" && isLoopbackHost (parts.host)));
}

bool WebRequest::isHttpsAddress (const juce::String& address)
{
    const auto parts = partsOf (address);
    return parts.host.isNotEmpty() && parts.scheme == "https";
}

bool WebRequest::accepts (const juce::String& candidate) const
{
    // The probe mode widens the check from https and loopback http to plain http on any host.
    if (! plainHttpToAnyHost)
        return isAllowedAddress (candidate, allowLoopbackHttp);
    const auto parts = partsOf (candidate);
    return parts.host.isNotEmpty() && (parts.scheme == "https" || parts.scheme == "http");
}

bool WebRequest::isAllowedRedirect (const juce::String& from, const juce::String& to) const
{
    if (isHttpsAddress (to) || (plainHttpToAnyHost && accepts (to)))
        return true;
    const auto a = partsOf (from), b = partsOf (to);
    return isAllowedAddress (to, allowLoopbackHttp) && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool WebRequest::step()
{
    auto& t = *transfer;
    int running = 0;
    // Collects libcurl's completion message and keeps its result code. A count of zero running
    // transfers also means finished.
    curl_multi_perform (t.multi, &running);
    int left = 0;
    while (auto* message = curl_multi_info_read (t.multi, &left))
        if (message->msg == CURLMSG_DONE)
        {
            t.finished = true;
            t.result = message->data.result;
        }
    if (running == 0)
        t.finished = true;
    if (t.finished || cancelled)
        return false;
    // A cancel wakes this wait at once.
    curl_multi_poll (t.multi, nullptr, 0, 1000, nullptr);
    return ! cancelled;
}

bool WebRequest::connectTo (const juce::String& url, int connectionTimeoutMs)
{
    if (! initialiseCurl())
        return false;
    // The remaining time budget covers all redirects. With a 10000 ms limit and 4000 ms gone, this
    // connection gets 6000 ms. The unsigned subtraction stays right when the counter wraps.
    auto totalTimeMs = 0;
    if (totalTimeLimitMs > 0)
    {
        totalTimeMs = totalTimeLimitMs - (int) (juce::Time::getMillisecondCounter() - openedAtMs);
        if (totalTimeMs <= 0)
            return false;
    }
    // The new transfer is built outside the lock and swapped in under it, so cancel sees either
    // the old or the new one. A cancel that came first stops the start, and a later one wakes the
    // new multi handle. The old transfer is destroyed after the lock is released.
    auto next = std::make_unique<Transfer>();
    if (! next->setUp (url, connectionTimeoutMs, totalTimeMs))
        return false;
    {
        const juce::ScopedLock sl (transferLock);
        if (cancelled)
            return false;
        std::swap (transfer, next);
    }
    next.reset();

    // Pumps until the head is complete, the transfer ends or a cancel arrives.
    while (! transfer->headersDone && step()) {}
    connectionResult = (int) transfer->result;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo (transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo (transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    statusCode = (int) status;
    contentLength = (juce::int64) length;
    // A status line alone is no answer: the head must have ended.
    return statusCode > 0 && transfer->headersDone && ! cancelled;
}

bool WebRequest::open (const juce::String& firstAddress, int connectionTimeoutMs, int maxRedirects)
{
    // Per-open state is reset here, but cancelled is not, so a cancelled request stays cancelled.
    statusCode = 0;
    contentLength = -1;
    connectionResult = CURLE_OK;
    refusedRedirect = tooManyRedirects = false;
    openedAtMs = juce::Time::getMillisecondCounter();
    address = firstAddress;
    if (! accepts (address))
        return false;
    for (int redirects = 0;; ++redirects)
    {
        if (! connectTo (address, connectionTimeoutMs))
            return false;
        char* next = nullptr;
        // With maxRedirects 2, a response that is still a redirect when redirects is 2 sets this
        // and returns true. With maxRedirects 0 it stays false, and describeFailure reports the
        // redirect as not followed.
        tooManyRedirects = isRedirectStatus (statusCode) && maxRedirects > 0 && redirects >= maxRedirects;
        // A redirect without a Location target also ends here as a response.
        if (! isRedirectStatus (statusCode) || redirects >= maxRedirects
            || curl_easy_getinfo (transfer->easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
            return true;
        const auto target = juce::String (juce::CharPointer_UTF8 (next));
        // The target is checked against the current address before it replaces it, so getAddress
        // then names the refused target.
        refusedRedirect = ! isAllowedRedirect (address, target);
        address = target;
        if (refusedRedirect)
            return false;
    }
}

juce::String WebRequest::describeFailure (const juce::String& server) const
{
    // The checks run in a fixed order: cancel, refused redirect, too many redirects, unfollowed
    // redirect, 200, any other status, then libcurl's connection code.
    if (cancelled)
        return "it was cancelled";
    if (refusedRedirect)
        return "it was redirected to " + address + ", which is not allowed";
    if (tooManyRedirects)
        return "too many redirects";
    if (isRedirectStatus (statusCode))
        return server + " answered " + juce::String (statusCode) + " (a redirect, which is not followed)";
    if (statusCode == 200)
        return {};
    if (statusCode > 0)
    {
        static const std::map<int, const char*> reasons {
            { 400, "bad request" },       { 401, "not authorised" },      { 403, "forbidden" },
            { 404, "not found" },         { 408, "request timeout" },     { 410, "gone" },
            { 429, "too many requests" }, { 500, "internal server error" }, { 502, "bad gateway" },
            { 503, "service unavailable" }, { 504, "gateway timeout" },
        };
        const auto reason = reasons.find (statusCode);
        return server + " answered " + juce::String (statusCode)
               + (reason != reasons.end() ? " (" + juce::String (reason->second) + ")" : juce::String());
    }
    switch (connectionResult)
    {
        case CURLE_COULDNT_RESOLVE_HOST: return server + "'s name could not be found";
        case CURLE_COULDNT_CONNECT: return "no connection could be made to " + server;
        case CURLE_OPERATION_TIMEDOUT: return server + " did not answer in time";
        case CURLE_PEER_FAILED_VERIFICATION: return server + "'s certificate is not trusted";
        // libcurl's bundle of authorities is missing or unreadable: no https address works at all.
        case CURLE_SSL_CACERT_BADFILE:
            return "this system has no trusted certificate authorities installed (the ca-certificates package), so "
                   + server + "'s certificate cannot be checked";
        case CURLE_SSL_CONNECT_ERROR: return "no secure connection could be made to " + server;
        case CURLE_GOT_NOTHING: return server + " closed the connection without answering";
        // No status and no libcurl error, for example a transfer that ended before its head was
        // complete.
        case CURLE_OK: return "no connection could be made to " + server;
        default: return "the connection failed (" + juce::String (curl_easy_strerror ((CURLcode) connectionResult)) + ")";
    }
}

WebRequest::BodyResult WebRequest::readBody (const std::function<bool (const char*, int)>& consume)
{
    if (transfer == nullptr)
        return BodyResult::broken;
    // The early bytes go first so the consumer gets the body in order; an empty block hands
    // nothing and succeeds.
    auto& t = *transfer;
    t.consume = &consume;
    if (! t.hand (static_cast<const char*> (t.early.getData()), t.early.getSize()))
        t.refused = true;
    t.early.reset();
    // step drives further onBody calls, each of which hands its bytes on at once.
    while (! t.refused && step()) {}
    // Cleared so that a later callback stores into early instead of calling a consumer that no
    // longer exists.
    t.consume = nullptr;

    // A body announced as 1000 bytes that stops at 600 ends as broken, because received then
    // differs from contentLength.
    if (t.refused)
        return BodyResult::refused;
    if (cancelled)
        return BodyResult::cancelled;
    // A connection that breaks off can look like a finished transfer; the announced length tells.
    if (! t.finished || t.result != CURLE_OK || (contentLength >= 0 && t.received != contentLength))
        return BodyResult::broken;
    return BodyResult::complete;
}

bool WebRequest::fetch (const juce::String& firstAddress, int connectionTimeoutMs, int maxRedirects, size_t maxBytes,
                        juce::MemoryBlock& body)
{
    // The body is cleared at the start; bytes that arrive before a refusal or a break stay in it.
    body.reset();
    if (! open (firstAddress, connectionTimeoutMs, maxRedirects) || statusCode != 200)
        return false;
    juce::MemoryOutputStream out (body, false);
    // A chunk that would pass maxBytes is refused. With maxBytes 10000 and 8192 already written,
    // the next 8192 bytes would make 16384, so readBody returns refused and fetch returns false.
    return readBody ([&out, maxBytes] (const char* data, int size)
                     { return out.getDataSize() + (size_t) size <= maxBytes && out.write (data, (size_t) size); })
           == BodyResult::complete;
}

juce::var WebRequest::parseJsonReply (const juce::MemoryBlock& body, int maxNesting)
{
    const auto* start = static_cast<const char*> (body.getData());
    // The size must fit the int that isValidString takes.
    if (body.isEmpty() || body.getSize() > (size_t) std::numeric_limits<int>::max()
        || std::memchr (start, 0, body.getSize()) != nullptr || ! juce::CharPointer_UTF8::isValidString (start, (int) body.getSize()))
        return {};
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + body.getSize()));
    // The text is checked before JSON::parse sees it.
    if (! isSafeJson (text, maxNesting))
        return {};
    return juce::JSON::parse (text);
}

void WebRequest::cancel()
{
    // The lock keeps connectTo from swapping or destroying the transfer while it is being woken.
    const juce::ScopedLock sl (transferLock);
    cancelled = true;
    if (transfer != nullptr)
        curl_multi_wakeup (transfer->multi);
}

} // namespace cmn
