/*
 * Tests InstanceChannel::claim. The first start of a program receives a channel and Claim::first;
 * later starts hand their text to that channel, get Claim::alreadyRunning, and receive no channel.
 * The first start's callback gets each message later, on the message thread. The channel's socket
 * name is kept in "<name>.lock" in the runtime folder, which getRuntimeFolder takes from
 * XDG_RUNTIME_DIR or falls back from. An optional guard file lets starts with different or no
 * runtime folders find each other. Helpers swap environment variables and restore them, hold a
 * foreign abstract socket, send raw messages, and collect what arrives; root-only tests switch to
 * user 65534.
 */
#include "MessageLoop.h"
#include "cmn/platform/InstanceChannel.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>
#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using cmn::platform::InstanceChannel;

namespace
{

// Uses lstat, so a link reports its own mode rather than its target's; a missing path gives -1.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

/** A runtime folder of the test's own, as a desktop session would give one. */
struct RuntimeFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    // Member initialisers run before the constructor body, so the old XDG_RUNTIME_DIR is saved
    // before it is replaced.
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    explicit RuntimeFolder (int mode = 0700)
    {
        folder.createDirectory();
        // The mode is set after creation because createDirectory's permission bits depend on the
        // umask.
        chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode);
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~RuntimeFolder()
    {
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
};

/** A socket of the test's own, listening under a name the system picked. */
struct ListeningSocket
{
    // SOCK_CLOEXEC keeps the socket out of programs that forked children execute.
    int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string name;

    ListeningSocket()
    {
        const sa_family_t family = AF_UNIX;
        sockaddr_un address {};
        socklen_t size = sizeof (address);
        // Binding with an address made of the family alone makes Linux pick an abstract name for
        // the socket itself; getsockname reads that name back.
        if (bind (fd, reinterpret_cast<const sockaddr*> (&family), sizeof (family)) == 0
            && getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) == 0 && listen (fd, 8) == 0)
            name.assign (address.sun_path + 1, size - offsetof (sockaddr_un, sun_path) - 1);
    }
    ~ListeningSocket() { close (fd); }

    // A poll with zero timeout reports POLLIN on a listening socket only when a connection is
    // waiting to be accepted.
    bool wasReached() const
    {
        pollfd p { fd, POLLIN, 0 };
        return poll (&p, 1, 0) == 1;
    }
};

/** Connects to a socket by its name and writes the text, as a start of another program would. */
bool sendTo (const std::string& name, const std::string& text)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0 from the zero initialisation, which marks the name as abstract.
    name.copy (address.sun_path + 1, name.size());
    const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address length covers the family, the leading NUL and the name bytes, because an
    // abstract name is exactly those bytes, with no terminator.
    const auto sent = connect (fd, reinterpret_cast<const sockaddr*> (&address),
                               (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size())) == 0
                      && write (fd, text.data(), text.size()) == (ssize_t) text.size();
    close (fd);
    return sent;
}

// Messages are kept in order of arrival. The callback captures this, so each test declares its
// Received before the channels and it is destroyed after them.
struct Received
{
    juce::StringArray messages;
    std::function<void (const juce::String&)> callback() { return [this] (const juce::String& m) { messages.add (m); }; }
};
} // namespace

TEST (InstanceChannel, ASecondStartHandsItsMessageToTheFirstAndDoesNotRun)
{
    RuntimeFolder runtime;
    Received first, second;
    std::unique_ptr<InstanceChannel> firstChannel, secondChannel;

    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), firstChannel), InstanceChannel::Claim::first);
    ASSERT_NE (firstChannel, nullptr);
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "--open \"a b\"", second.callback(), secondChannel),
               InstanceChannel::Claim::alreadyRunning);
    // A start that found a running instance gets no channel object.
    EXPECT_EQ (secondChannel, nullptr);

    // Delivered on the message thread, not while the second start was sending.
    EXPECT_TRUE (first.messages.isEmpty());
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("--open \"a b\""));
    EXPECT_TRUE (second.messages.isEmpty());

    // Only this user can read where the channel is.
    EXPECT_EQ (modeOf (runtime.folder.getChildFile ("Test-App.lock")), 0600);

    // Once the first instance ends, the next start is the first again.
    firstChannel = nullptr;
    // With the first channel destroyed, the second start's claim succeeds as first.
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "", second.callback(), secondChannel), InstanceChannel::Claim::first);
}

TEST (InstanceChannel, ASocketNameLeftByACrashedInstanceIsReplaced)
{
    RuntimeFolder runtime;
    // The name the crashed instance left now belongs to another program's socket.
    ListeningSocket another;
    ASSERT_FALSE (another.name.empty());
    // The lock file now names a socket owned by another program, as a crashed instance might leave
    // it.
    runtime.folder.getChildFile ("Test-App.lock").replaceWithText (another.name);
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel), InstanceChannel::Claim::first);

    EXPECT_EQ (InstanceChannel::claim ("Test-App", "again", {}, other), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("again"));
    // The foreign socket got no connection, so the stale name was not used to hand over "again".
    EXPECT_FALSE (another.wasReached());
}

TEST (InstanceChannel, HoldsTheGuardAndHandsOverWithALongOrNoRuntimeFolder)
{
    // A runtime folder whose path is longer than a socket's path may be, and none at all.
    juce::TemporaryFile holder;
    // Ten repeats of a 17-character segment add 170 characters, beyond the 108 bytes of sun_path.
    const auto longFolder = holder.getFile().getChildFile (juce::String::repeatedString ("long-folder-name/", 10));
    ASSERT_TRUE (longFolder.createDirectory());
    chmod (longFolder.getFullPathName().toRawUTF8(), 0700);
    ASSERT_GT (longFolder.getFullPathName().length(), 108);
    // An empty juce::File stands for no runtime folder at all.
    const std::pair<const char*, juce::File> table[] = { { "long", longFolder }, { "none", juce::File() } };
    for (const auto& [what, folder] : table)
    {
        SCOPED_TRACE (what);
        juce::TemporaryFile guardHolder;
        const auto guard = guardHolder.getFile();
        Received first;
        std::unique_ptr<InstanceChannel> channel, other;
        // The guard and the runtime folder are passed in rather than read from the environment.
        ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel, guard, folder),
                   InstanceChannel::Claim::first);
        EXPECT_EQ (InstanceChannel::claim ("Test-App", "second", {}, other, guard, folder),
                   InstanceChannel::Claim::alreadyRunning);
        EXPECT_EQ (other, nullptr);
        EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
        EXPECT_EQ (first.messages, juce::StringArray ("second"));
    }
    // The path now holds a tree of folders, so everything below it is removed here.
    holder.getFile().deleteRecursively();
}

TEST (InstanceChannel, AnotherUserCannotHandAMessageToTheChannel)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to play the other user";
    constexpr uid_t otherUser = 65534; // nobody

    RuntimeFolder runtime;
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel), InstanceChannel::Claim::first);
    // Socket names can be guessed: the other user is given it.
    const auto name = runtime.folder.getChildFile ("Test-App.lock").loadFileAsString().toStdString();
    ASSERT_FALSE (name.empty());

    // The child switches to the other user and tries to send. It exits with 2 if it cannot switch,
    // 1 if connecting or writing fails, and 0 if the text was sent.
    const auto intruder = fork();
    ASSERT_GE (intruder, 0);
    if (intruder == 0)
    {
        // setgid must come before setuid, because after setuid gives up root the group can no
        // longer be changed.
        if (setgid (otherUser) != 0 || setuid (otherUser) != 0)
            _exit (2);
        _exit (sendTo (name, "from another user") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (waitpid (intruder, &status, 0), intruder);
    // Requires a successful connect and write, so the test covers a message that arrives and must
    // be dropped, not one refused.
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the other user could not connect at all";

    // This user's next start is heard, and it is the only message.
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "mine", {}, other), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    // Delivering messages once more after the wait would bring out a late message from the other
    // user, had it been accepted.
    deliverMessages();
    EXPECT_EQ (first.messages, juce::StringArray ("mine"));
}

TEST (InstanceChannel, AnOversizedMessageIsDroppedAndTheChannelKeepsWorking)
{
    RuntimeFolder runtime;
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel), InstanceChannel::Claim::first);

    // One byte more than maxMessageBytes.
    const auto huge = juce::String::repeatedString ("x", (int) InstanceChannel::maxMessageBytes + 1);
    EXPECT_EQ (InstanceChannel::claim ("Test-App", huge, {}, other), InstanceChannel::Claim::alreadyRunning);
    // Had it arrived late, the next message would not be the first one delivered.
    EXPECT_TRUE (first.messages.isEmpty());

    // A later normal message still arrives and is the first one delivered.
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "small", {}, other), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("small"));
}

TEST (InstanceChannel, ARuntimeFolderOthersCanEnterIsNotUsed)
{
    {
        RuntimeFolder runtime (0700);
        // A folder with mode 0700 is used as it is.
        EXPECT_EQ (cmn::platform::getRuntimeFolder(), runtime.folder);
    }
    {
        RuntimeFolder runtime (0755);
        // A folder with mode 0755 is rejected, and something else is returned.
        const auto folder = cmn::platform::getRuntimeFolder();
        EXPECT_NE (folder, runtime.folder);
        // The fallback is this user's own.
        EXPECT_EQ (modeOf (folder), 0700);
    }
}

TEST (InstanceChannel, AStartWithAnotherOrNoRuntimeFolderFindsTheFirstThroughTheGuard)
{
    juce::TemporaryFile guardHolder;
    const auto guard = guardHolder.getFile();
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    {
        RuntimeFolder runtime;
        // The runtime folder exists only for this claim, leaving the guard as the only trace that
        // outlasts it.
        ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel, guard), InstanceChannel::Claim::first);
    }
    EXPECT_EQ (modeOf (guard), 0600);

    RuntimeFolder another;
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "from another", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
    // With no runtime folder at all, a start must still reach the first one through the guard.
    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "from none", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
    // Both messages arrive, in the order they were sent.
    EXPECT_TRUE (waitUntil ([&] { return first.messages.size() >= 2; }));
    EXPECT_EQ (first.messages, juce::StringArray ({ "from another", "from none" }));

    // Once the first has ended, the guard is free again.
    setenv ("XDG_RUNTIME_DIR", another.folder.getFullPathName().toRawUTF8(), 1);
    // Destroying the first channel frees the guard, so the next claim is first again.
    channel = nullptr;
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "", {}, other, guard), InstanceChannel::Claim::first);
}

TEST (InstanceChannel, AFallbackFolderThatAnotherUserTookFirstGivesWayToAPrivateOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to play the other user";
    constexpr uid_t otherUser = 65534; // nobody

    // A shared temporary folder and a home of the test's own, without a session's runtime folder.
    juce::TemporaryFile holder;
    const auto shared = holder.getFile();
    const auto home = shared.getChildFile ("home");
    home.createDirectory();
    // 01777 lets every user create entries while the sticky bit keeps them from removing one
    // another's, as in a shared temporary folder.
    chmod (shared.getFullPathName().toRawUTF8(), 01777);
    RuntimeFolder restoresRuntime;
    unsetenv ("XDG_RUNTIME_DIR");
    const struct Home
    {
        juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        explicit Home (const juce::File& home) { setenv ("HOME", home.getFullPathName().toRawUTF8(), 1); }
        ~Home() { setenv ("HOME", previous.toRawUTF8(), 1); }
    } replacedHome (home);

    // The name getRuntimeFolder (shared) uses for this user, as the final check confirms:
    // "runtime-" followed by the uid.
    const auto squatted = shared.getChildFile ("runtime-" + juce::String ((int) getuid()));
    // Returns whether chown succeeded; handing the folder to another user needs root.
    const auto makeFolder = [] (const juce::File& folder, uid_t owner, mode_t mode) {
        folder.createDirectory();
        chmod (folder.getFullPathName().toRawUTF8(), mode);
        return chown (folder.getFullPathName().toRawUTF8(), owner, (gid_t) -1) == 0;
    };
    const struct
    {
        const char* what;
        std::function<bool()> make;
    } table[] = {
        { "another user's, private to them", [&] { return makeFolder (squatted, otherUser, 0700); } },
        { "another user's, open to all", [&] { return makeFolder (squatted, otherUser, 0777); } },
        { "a link to a folder of this user's",
          [&] { return makeFolder (shared.getChildFile ("mine"), getuid(), 0700)
                       && symlink (shared.getChildFile ("mine").getFullPathName().toRawUTF8(), squatted.getFullPathName().toRawUTF8()) == 0; } },
        { "a file", [&] { return squatted.replaceWithText ("taken"); } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (row.make());
        const auto folder = cmn::platform::getRuntimeFolder (shared);
        ASSERT_NE (folder, juce::File());
        // Every occupied form of the name makes it fall back to .cache/runtime in the test's home
        // folder, checked to be a real directory of this user's with mode 0700.
        EXPECT_EQ (folder, home.getChildFile (".cache/runtime"));
        struct stat info {};
        ASSERT_EQ (lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISDIR (info.st_mode));
        EXPECT_EQ (info.st_uid, getuid());
        EXPECT_EQ (info.st_mode & 0777, 0700u);
        // Every start of this user finds the same folder, so they still exclude each other.
        EXPECT_EQ (cmn::platform::getRuntimeFolder (shared), folder);

        // deleteRecursively removes a folder or a file, and unlink removes the link itself, so the
        // name is free for the next row.
        squatted.deleteRecursively();
        unlink (squatted.getFullPathName().toRawUTF8());
    }
    // With the name free again, the shared folder is used.
    EXPECT_EQ (cmn::platform::getRuntimeFolder (shared), squatted);
}

TEST (InstanceChannel, AGuardThatCannotBeMadeLeavesTheRuntimeFolderToKeepOneInstance)
{
    // As beside settings that cannot be saved: a settings folder that is read-only or not a
    // folder at all, or a settings file that is a folder.
    juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    folder.createDirectory();
    // Guards that cannot be created: one whose parent is a file, and one whose path is already a
    // folder.
    const std::pair<const char*, std::function<juce::File()>> rows[] = {
        { "its folder is a file", [&] { folder.getChildFile ("file").replaceWithText ("x"); return folder.getChildFile ("file/app.lock"); } },
        { "it is a folder", [&] { folder.getChildFile ("app.lock").createDirectory(); return folder.getChildFile ("app.lock"); } },
    };
    for (const auto& [what, makeGuard] : rows)
    {
        SCOPED_TRACE (what);
        RuntimeFolder runtime;
        const auto guard = makeGuard();
        Received first;
        std::unique_ptr<InstanceChannel> channel, other;
        // Even without a usable guard, the runtime folder alone still keeps one instance and hands
        // "second" over.
        ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel, guard), InstanceChannel::Claim::first);
        EXPECT_EQ (InstanceChannel::claim ("Test-App", "second", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
        EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
        EXPECT_EQ (first.messages, juce::StringArray ("second"));
    }
}
