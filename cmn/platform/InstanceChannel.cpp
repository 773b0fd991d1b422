#include "InstanceChannel.h"
#include "FileAccess.h"
#include "UserFolders.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cmn::platform
{
namespace
{
bool isPrivateFolder (const juce::String& path)
{
    struct stat info {};
    return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & 0777) == 0700;
}

bool makeAddress (const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
        return false;
    path.copy (address.sun_path, path.size());
    return true;
}

/** Hands the message to the instance that holds the lock. It may have taken the lock a moment ago
    and not be listening yet, so refused connections are retried for a short while; one that has
    hung cannot keep this start waiting for long. */
void sendToRunningInstance (const sockaddr_un& address, const juce::String& message)
{
    const auto* text = message.toRawUTF8();
    const auto size = message.getNumBytesAsUTF8();
    const timeval timeout { 2, 0 };
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
        if (connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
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
        juce::Thread::sleep (50);
    }
}

/** Takes the guard without waiting. When another instance holds it, the socket it names there
    gets the message and the result is alreadyRunning; when it cannot be taken, guardFd stays -1. */
std::optional<InstanceChannel::Claim> takeGuard (const juce::File& guardFile, const juce::String& message, int& guardFd)
{
    guardFd = -1;
    if (guardFile == juce::File())
        return {};
    guardFile.getParentDirectory().createDirectory();
    // A guard that cannot be made (its folder is read-only, say) leaves the runtime folder's lock
    // to keep the instance single.
    guardFd = open (guardFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guardFd < 0)
        return {};
    if (flock (guardFd, LOCK_EX | LOCK_NB) == 0)
        return {};

    const auto taken = errno == EWOULDBLOCK;
    char path[sizeof (sockaddr_un::sun_path)] {};
    const auto length = pread (guardFd, path, sizeof (path) - 1, 0);
    close (guardFd);
    guardFd = -1;
    if (! taken)
        return {};
    sockaddr_un address;
    if (length > 0 && makeAddress (std::string (path, (size_t) length), address))
        sendToRunningInstance (address, message);
    return InstanceChannel::Claim::alreadyRunning;
}
} // namespace

struct InstanceChannel::Connection
{
    int fd = -1;
    juce::MemoryBlock data;
};

juce::File InstanceChannel::getRuntimeFolder()
{
    return getRuntimeFolder (juce::File ("/tmp"));
}

juce::File InstanceChannel::getRuntimeFolder (const juce::File& sharedTemporaryFolder)
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && isPrivateFolder (runtime))
        return juce::File (runtime);

    // Without a session's runtime folder: one of this user's own in the shared temporary folder,
    // never one someone else made; any other user may have taken that name first, so then one in
    // the home folder.
    const auto home = getUserHomeFolder();
    for (const auto& fallback : { sharedTemporaryFolder.getChildFile ("runtime-" + juce::String ((int) getuid())),
                                  home == juce::File() ? juce::File() : home.getChildFile (".cache/runtime") })
    {
        if (fallback == juce::File())
            continue;
        mkdir (fallback.getParentDirectory().getFullPathName().toRawUTF8(), 0700);
        mkdir (fallback.getFullPathName().toRawUTF8(), 0700);
        if (isPrivateFolder (fallback.getFullPathName()))
            return fallback;
    }
    return {};
}

InstanceChannel::Claim InstanceChannel::claim (const juce::String& programName, const juce::String& message,
                                               std::function<void (const juce::String&)> onMessage,
                                               std::unique_ptr<InstanceChannel>& channel, const juce::File& guardFile)
{
    channel.reset();
    int guardFd = -1;
    if (const auto guarded = takeGuard (guardFile, message, guardFd))
        return *guarded;
    const auto result = claimRuntimeFolder (programName, message, std::move (onMessage), guardFd, channel);
    if (result != Claim::first && guardFd >= 0)
        close (guardFd);
    return result;
}

InstanceChannel::Claim InstanceChannel::claimRuntimeFolder (const juce::String& programName, const juce::String& message,
                                                            std::function<void (const juce::String&)> onMessage,
                                                            int guardFd, std::unique_ptr<InstanceChannel>& channel)
{
    const auto folder = getRuntimeFolder();
    if (folder == juce::File())
        return Claim::unavailable;

    const auto base = folder.getChildFile (juce::File::createLegalFileName (programName)).getFullPathName();
    const auto socketPath = (base + ".socket").toStdString();
    sockaddr_un address;
    if (! makeAddress (socketPath, address))
        return Claim::unavailable;

    const auto lockFd = open ((base + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return Claim::unavailable;

    if (flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        const auto taken = errno == EWOULDBLOCK;
        close (lockFd);
        if (! taken)
            return Claim::unavailable;
        sendToRunningInstance (address, message);
        return Claim::alreadyRunning;
    }

    // The lock is ours, so a socket file still there was left by an instance that crashed.
    unlink (socketPath.c_str());
    const auto listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0 || bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || chmod (socketPath.c_str(), 0600) != 0 || listen (listenFd, 8) != 0)
    {
        if (listenFd >= 0)
            close (listenFd);
        unlink (socketPath.c_str());
        close (lockFd);
        return Claim::unavailable;
    }

    // A later start with another runtime folder finds this socket through the guard.
    if (guardFd >= 0 && (ftruncate (guardFd, 0) != 0 || ! writeAll (guardFd, socketPath.data(), socketPath.size())))
    {
        close (listenFd);
        unlink (socketPath.c_str());
        close (lockFd);
        return Claim::unavailable;
    }

    channel.reset (new InstanceChannel (lockFd, guardFd, listenFd, socketPath, std::move (onMessage)));
    return Claim::first;
}

InstanceChannel::InstanceChannel (int lock, int guard, int listen, std::string path,
                                  std::function<void (const juce::String&)> callback)
    : lockFd (lock), guardFd (guard), listenFd (listen), socketPath (std::move (path)), onMessage (std::move (callback))
{
    juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptConnections(); });
}

InstanceChannel::~InstanceChannel()
{
    while (! connections.empty())
        drop (*connections.back());
    juce::LinuxEventLoop::unregisterFdCallback (listenFd);
    close (listenFd);
    // Removed while the lock is still held, so a later start never finds a socket nobody listens on.
    unlink (socketPath.c_str());
    close (lockFd);
    if (guardFd >= 0)
        close (guardFd);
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

        // The folder is the user's own; the sender's user is checked all the same.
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
