#include "WebRequest.h"

namespace cmn
{

namespace
{
struct AddressParts
{
    juce::String scheme, host;
};

AddressParts splitAddress (const juce::String& address)
{
    if (! address.contains ("://"))
        return {};
    auto authority = address.fromFirstOccurrenceOf ("://", false, false);
    if (const auto end = authority.indexOfAnyOf ("/?#"); end >= 0)
        authority = authority.substring (0, end);
    // Whatever precedes an "@" is a user name, never the host.
    auto host = authority.fromLastOccurrenceOf ("@", false, false);
    host = host.startsWithChar ('[') ? host.upToFirstOccurrenceOf ("]", true, false)
                                     : host.upToFirstOccurrenceOf (":", false, false);
    return { address.upToFirstOccurrenceOf ("://", false, false).toLowerCase(), host.toLowerCase() };
}

/** Only the literal forms: a name could be made to resolve anywhere. */
bool isLoopbackHost (const juce::String& host)
{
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

bool hasScheme (const juce::String& address)
{
    const auto colon = address.indexOfChar (':');
    const auto firstSeparator = address.indexOfAnyOf ("/?#");
    return colon > 0 && (firstSeparator < 0 || colon < firstSeparator) && juce::CharacterFunctions::isLetter (address[0])
           && address.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

WebRequest::WebRequest (juce::Thread* thread) : readingThread (thread)
{
    if (readingThread != nullptr)
    {
        readingThread->addListener (this);
        // An exit request made before the listener was in place counts too.
        if (readingThread->threadShouldExit())
            cancelled = true;
    }
}

WebRequest::~WebRequest()
{
    // Waits for a cancel running on another thread, so the stream outlives it.
    if (readingThread != nullptr)
        readingThread->removeListener (this);
}

bool WebRequest::isAllowedAddress (const juce::String& address)
{
    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return false;
    const auto parts = splitAddress (address);
    if (parts.host.isEmpty())
        return false;
    return parts.scheme == "https" || (parts.scheme == "http" && isLoopbackHost (parts.host));
}

juce::String WebRequest::resolveLocation (const juce::String& base, const juce::String& location)
{
    const auto target = location.trim();
    if (hasScheme (target))
        return target;
    const auto scheme = base.upToFirstOccurrenceOf ("://", false, false);
    if (target.startsWith ("//"))
        return scheme + ":" + target;

    const auto rest = base.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto origin = scheme + "://" + (authorityEnd < 0 ? rest : rest.substring (0, authorityEnd));
    if (target.startsWithChar ('/'))
        return origin + target;

    auto path = authorityEnd < 0 ? juce::String() : rest.substring (authorityEnd);
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (! path.startsWithChar ('/'))
        path = "/";
    if (target.startsWithChar ('?') || target.isEmpty())
        return origin + path + target;
    return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
}

bool WebRequest::connectTo (const juce::String& url, int connectionTimeoutMs)
{
    auto next = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (url), false);
    next->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
    {
        const juce::ScopedLock sl (streamLock);
        if (cancelled)
            return false;
        std::swap (stream, next);
    }
    next.reset();

    // JUCE answers "connected" even when the connection was refused; only a status says that
    // a response arrived.
    stream->connect (nullptr);
    statusCode = stream->getStatusCode();
    contentLength = stream->getTotalLength();
    responseHeaders = stream->getResponseHeaders();
    return statusCode > 0 && ! cancelled;
}

bool WebRequest::open (const juce::String& firstAddress, int connectionTimeoutMs, int maxRedirects)
{
    statusCode = 0;
    contentLength = -1;
    responseHeaders.clear();
    address = firstAddress;
    for (int redirects = 0;; ++redirects)
    {
        if (! isAllowedAddress (address) || ! connectTo (address, connectionTimeoutMs))
            return false;
        const auto location = responseHeaders["Location"];
        if (! isRedirectStatus (statusCode) || redirects >= maxRedirects || location.isEmpty())
            return true;
        address = resolveLocation (address, location);
    }
}

WebRequest::BodyResult WebRequest::readBody (const std::function<bool (const char*, int)>& consume)
{
    if (stream == nullptr)
        return BodyResult::broken;
    juce::HeapBlock<char> buffer (chunkSize);
    juce::int64 total = 0;
    while (! cancelled)
    {
        const auto bytesRead = stream->read (buffer, chunkSize);
        if (bytesRead <= 0)
            break;
        total += bytesRead;
        if (! consume (buffer, bytesRead))
            return BodyResult::refused;
    }

    // A connection that breaks off ends the reading just like a finished transfer does; only the
    // stream's error and the announced length tell them apart.
    const juce::ScopedLock sl (streamLock);
    if (cancelled)
        return BodyResult::cancelled;
    if (stream->isError() || (contentLength >= 0 && total != contentLength))
        return BodyResult::broken;
    return BodyResult::complete;
}

void WebRequest::cancel()
{
    const juce::ScopedLock sl (streamLock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

} // namespace cmn
