#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

/** A small HTTP server on 127.0.0.1 and an ephemeral port, started by a test and stopped with it.
    Each request is answered by the handler, one connection at a time, and the connection closes
    after the answer. The reply can misbehave on purpose: trickle, break off, hang. */
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::StringPairArray headers;
        juce::MemoryBlock body;
        /** Streamed in place of body when set. */
        juce::File bodyFile;
        /** The Content-Length sent: -1 for the body's own length, -2 for none (the close ends it). */
        juce::int64 announcedLength = -1;
        /** Closes the connection after this many body bytes; -1 sends them all. */
        juce::int64 cutAfter = -1;
        /** Sends the body a byte at a time with this pause between bytes. */
        int trickleDelayMs = 0;
        /** Never answers; the connection is held until the server stops. */
        bool hang = false;
        /** After this many body bytes, waits until the event is signalled (or the server stops). */
        juce::int64 holdAfter = -1;
        juce::WaitableEvent* hold = nullptr;
        /** Sends the status line, then a header line every 20 ms until hold is signalled (or the
            client goes, or the server stops), then the rest: the client waits for the end of the
            head, and the connection never looks stalled to it. */
        bool stallHead = false;
    };
    using Handler = std::function<Reply (const juce::String& path)>;

    static Reply text (const juce::String& body, int status = 200)
    {
        Reply r;
        r.status = status;
        r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return r;
    }

    static Reply redirect (const juce::String& location, int status = 302)
    {
        Reply r;
        r.status = status;
        r.headers.set ("Location", location);
        return r;
    }

    explicit LoopbackHttpServer (Handler h) : juce::Thread ("LoopbackHttpServer"), handler (std::move (h))
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof (address);
        if (listener >= 0 && ::bind (listener, (sockaddr*) &address, sizeof (address)) == 0 && ::listen (listener, 16) == 0
            && ::getsockname (listener, (sockaddr*) &address, &size) == 0)
            port = ntohs (address.sin_port);
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        stopThread (10000);
        if (listener >= 0)
            ::close (listener);
    }

    int getPort() const noexcept { return port; }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    juce::StringArray getRequestedPaths() const
    {
        const juce::ScopedLock sl (lock);
        return requested;
    }

    juce::int64 getBodyBytesSent() const noexcept { return bodyBytesSent; }
    /** How many clients closed their connection before their reply was complete. */
    int getClientsGone() const noexcept { return clientsGone; }

    /** When the last reply's final bytes started out to the connection, on the hi-res clock: the
        client cannot have had the whole reply before then. */
    double getLastReplyEndMs() const
    {
        const juce::ScopedLock sl (lock);
        return lastReplyEndMs;
    }

private:
    void run() override
    {
        while (! threadShouldExit() && port > 0)
        {
            pollfd p { listener, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // The head and the body go out as separate writes; none should wait for the other's ACK.
            const int on = 1;
            ::setsockopt (connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
            serve (connection);
            ::close (connection);
        }
    }

    bool waitFor (int fd, short events)
    {
        while (! threadShouldExit())
        {
            pollfd p { fd, events, 0 };
            const auto r = ::poll (&p, 1, 20);
            if (r > 0)
                return (p.revents & (POLLERR | POLLNVAL)) == 0;
            if (r < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            if (! waitFor (fd, POLLOUT))
                return false;
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    void serve (int fd)
    {
        std::string request;
        char buffer[4096];
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            if (! waitFor (fd, POLLIN))
                return;
            const auto got = ::recv (fd, buffer, sizeof (buffer), 0);
            if (got <= 0)
                return;
            request.append (buffer, (size_t) got);
        }
        const auto path = juce::String (request).upToFirstOccurrenceOf ("\r\n", false, false)
                              .fromFirstOccurrenceOf (" ", false, false)
                              .upToLastOccurrenceOf (" ", false, false);
        {
            const juce::ScopedLock sl (lock);
            requested.add (path);
        }

        const auto reply = handler (path);
        if (reply.hang)
        {
            // Held until the client gives up or the server stops.
            while (waitFor (fd, POLLIN | POLLRDHUP))
                if (::recv (fd, buffer, sizeof (buffer), 0) <= 0)
                {
                    ++clientsGone;
                    return;
                }
            return;
        }

        juce::FileInputStream fileStream (reply.bodyFile);
        const auto fromFile = reply.bodyFile != juce::File();
        const auto bodySize = fromFile ? fileStream.getTotalLength() : (juce::int64) reply.body.getSize();
        const auto statusLine = "HTTP/1.1 " + juce::String (reply.status) + " Status\r\n";
        juce::String head;
        if (reply.stallHead)
        {
            const juce::String filler ("X-Wait: please\r\n");
            if (! sendAll (fd, statusLine.toRawUTF8(), statusLine.getNumBytesAsUTF8()))
                return;
            while (! reply.hold->wait (20) && ! threadShouldExit())
                if (! sendAll (fd, filler.toRawUTF8(), filler.getNumBytesAsUTF8()))
                {
                    ++clientsGone;
                    return;
                }
        }
        else
            head << statusLine;
        for (const auto& key : reply.headers.getAllKeys())
            head << key << ": " << reply.headers[key] << "\r\n";
        if (reply.announcedLength != -2)
            head << "Content-Length: " << (reply.announcedLength == -1 ? bodySize : reply.announcedLength) << "\r\n";
        head << "Connection: close\r\n\r\n";
        // Taken before each send, not after the last: the client may read the end and act on it
        // while this thread waits for a CPU.
        auto lastSendMs = juce::Time::getMillisecondCounterHiRes();
        if (! sendAll (fd, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            return;

        const auto toSend = reply.cutAfter >= 0 ? juce::jmin (reply.cutAfter, bodySize) : bodySize;
        juce::HeapBlock<char> chunk (65536);
        for (juce::int64 sent = 0; sent < toSend && ! threadShouldExit();)
        {
            auto n = (int) std::min<juce::int64> (reply.trickleDelayMs > 0 ? 1 : 65536, toSend - sent);
            if (reply.holdAfter > sent)
                n = (int) std::min<juce::int64> (n, reply.holdAfter - sent);
            if (fromFile)
                fileStream.read (chunk, n);
            else
                memcpy (chunk, static_cast<const char*> (reply.body.getData()) + sent, (size_t) n);
            lastSendMs = juce::Time::getMillisecondCounterHiRes();
            if (! sendAll (fd, chunk, (size_t) n))
            {
                ++clientsGone;
                return;
            }
            sent += n;
            bodyBytesSent += n;
            if (sent == reply.holdAfter && reply.hold != nullptr)
                while (! reply.hold->wait (20) && ! threadShouldExit()) {}
            if (reply.trickleDelayMs > 0)
                wait (reply.trickleDelayMs);
        }
        {
            const juce::ScopedLock sl (lock);
            lastReplyEndMs = lastSendMs;
        }
        ::shutdown (fd, SHUT_WR);
    }

    Handler handler;
    int listener = -1;
    int port = 0;
    juce::CriticalSection lock;
    juce::StringArray requested;
    double lastReplyEndMs = 0;
    std::atomic<int> clientsGone { 0 };
    std::atomic<juce::int64> bodyBytesSent { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackHttpServer)
};
