#include "InstanceChannel.h"
#include "FileAccess.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cmn::platform
{
namespace
{
/** The socket's address: a name in the abstract namespace, which needs no file, always fits and
    goes away with the process. */
socklen_t makeAddress (const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof (address.sun_path))
        return 0;
    name.copy (address.sun_path + 1, name.size());
    return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size());
}

/** The socket name that the instance holding the lock file wrote into it; empty until it did. */
std::string readPublishedName (int lockFd)
{
    char name[sizeof (sockaddr_un::sun_path)] {};
    const auto length = pread (lockFd, name, sizeof (name) - 1, 0);
    return length > 0 ? std::string (name, (size_t) length) : std::string();
}

/** Hands the message to the instance that holds the lock file. It may have taken the lock a moment
    ago and not be listening yet, so the name is read again and refused connections are retried for
    a short while; one that has hung cannot keep this start waiting for long. */
void sendToRunningInstance (int lockFd, const juce::String& message)
{
    const auto* text = message.toRawUTF8();
    const auto size = message.getNumBytesAsUTF8();
    const timeval timeout { 2, 0 };
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        sockaddr_un address;
        if (const auto addressSize = makeAddress (readPublishedName (lockFd), address); addressSize > 0)
        {
            const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
            if (connect (fd, reinterpret_cast<const sockaddr*> (&address), addressSize) == 0)
            {
                // Only to an instance of this user's own.
                ucred peer {};
                socklen_t peerSize = sizeof (peer);
                if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid())
                    writeAll (fd, text, size);
                close (fd);
                return;
            }
            close (fd);
        }
        juce::Thread::sleep (50);
    }
}

/** A listening socket under a name the system picks, which nobody can take first; -1 when none
    can be made. */
int listenUnderNewName (std::string& name)
{
    const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sa_family_t family = AF_UNIX;
    sockaddr_un address {};
    socklen_t size = sizeof (address);
    if (bind (fd, reinterpret_cast<const sockaddr*> (&family), sizeof (family)) != 0
        || getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) != 0
        || size <= offsetof (sockaddr_un, sun_path) + 1 || listen (fd, 8) != 0)
    {
        close (fd);
        return -1;
    }
    name.assign (address.sun_path + 1, size - offsetof (sockaddr_un, sun_path) - 1);
    return fd;
}

/** Writes the socket's name into a lock file this instance holds, for later starts to read. */
void publishName (int lockFd, const std::string& name)
{
    if (pwrite (lockFd, name.data(), name.size(), 0) == (ssize_t) name.size())
    {
        // A reader that finds no usable name reads again a moment later.
        [[maybe_unused]] const auto cut = ftruncate (lockFd, (off_t) name.size());
    }
}
} // namespace

struct InstanceChannel::Connection
{
    int fd = -1;
    juce::MemoryBlock data;
};

InstanceChannel::Claim InstanceChannel::claim (const juce::String& programName, const juce::String& message,
                                               std::function<void (const juce::String&)> onMessage,
                                               std::unique_ptr<InstanceChannel>& channel, const juce::File& guardFile,
                                               const juce::File& runtimeFolder)
{
    channel.reset();
    int guardFd = -1, lockFd = -1;
    const auto closeBoth = [&] {
        for (const auto fd : { guardFd, lockFd })
            if (fd >= 0)
                close (fd);
    };

    if (guardFile != juce::File())
    {
        guardFile.getParentDirectory().createDirectory();
        if (lockFile (guardFile, guardFd) == LockState::heldByAnother)
        {
            sendToRunningInstance (guardFd, message);
            closeBoth();
            return Claim::alreadyRunning;
        }
    }
    if (runtimeFolder != juce::File())
    {
        const auto file = runtimeFolder.getChildFile (juce::File::createLegalFileName (programName) + ".lock");
        if (lockFile (file, lockFd) == LockState::heldByAnother)
        {
            sendToRunningInstance (lockFd, message);
            closeBoth();
            return Claim::alreadyRunning;
        }
    }
    if (guardFd < 0 && lockFd < 0)
        return Claim::unavailable;

    // Without a socket the locks still keep this the only instance; later starts then only end.
    std::string name;
    const auto listenFd = listenUnderNewName (name);
    for (const auto fd : { guardFd, lockFd })
        if (fd >= 0 && listenFd >= 0)
            publishName (fd, name);
    channel.reset (new InstanceChannel (lockFd, guardFd, listenFd, std::move (onMessage)));
    return Claim::first;
}

InstanceChannel::InstanceChannel (int lock, int guard, int listen, std::function<void (const juce::String&)> callback)
    : lockFd (lock), guardFd (guard), listenFd (listen), onMessage (std::move (callback))
{
    if (listenFd >= 0)
        juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptConnections(); });
}

InstanceChannel::~InstanceChannel()
{
    while (! connections.empty())
        drop (*connections.back());
    if (listenFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (listenFd);
        close (listenFd);
    }
    // The name goes while the locks are still held, so a later start never finds one nobody listens on.
    for (const auto fd : { lockFd, guardFd })
    {
        if (fd < 0)
            continue;
        [[maybe_unused]] const auto cleared = ftruncate (fd, 0);
        close (fd);
    }
}

void InstanceChannel::acceptConnections()
{
    for (;;)
    {
        const auto fd = accept4 (listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        // Anyone may connect to a name in the abstract namespace: only this user's starts are heard.
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        {
            close (fd);
            continue;
        }

        connections.push_back (std::make_unique<Connection>());
        auto* connection = connections.back().get();
        connection->fd = fd;
        juce::LinuxEventLoop::registerFdCallback (fd, [this, connection] (int) { readFrom (*connection); });
    }
}

void InstanceChannel::readFrom (Connection& connection)
{
    char buffer[4096];
    for (;;)
    {
        const auto count = read (connection.fd, buffer, sizeof (buffer));
        if (count > 0)
        {
            if (connection.data.getSize() + (size_t) count > maxMessageBytes)
                return drop (connection);
            connection.data.append (buffer, (size_t) count);
            continue;
        }
        if (count == 0)
        {
            const auto* bytes = static_cast<const char*> (connection.data.getData());
            const auto size = (int) connection.data.getSize();
            const auto text = juce::CharPointer_UTF8::isValidString (bytes, size) ? juce::String::fromUTF8 (bytes, size)
                                                                                  : juce::String();
            drop (connection);
            // A copy, called last: the callback may end this channel.
            const auto callback = onMessage;
            callback (text);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            drop (connection);
        return;
    }
}

void InstanceChannel::drop (Connection& connection)
{
    juce::LinuxEventLoop::unregisterFdCallback (connection.fd);
    close (connection.fd);
    connections.erase (std::find_if (connections.begin(), connections.end(),
                                     [&connection] (const auto& c) { return c.get() == &connection; }));
}

} // namespace cmn::platform
