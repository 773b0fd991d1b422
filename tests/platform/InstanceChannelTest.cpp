#include "MessageLoop.h"
#include "cmn/platform/InstanceChannel.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

using cmn::platform::InstanceChannel;

namespace
{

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
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    explicit RuntimeFolder (int mode = 0700)
    {
        folder.createDirectory();
        chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode);
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~RuntimeFolder()
    {
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
};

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
    EXPECT_EQ (secondChannel, nullptr);

    // Delivered on the message thread, not while the second start was sending.
    EXPECT_TRUE (first.messages.isEmpty());
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("--open \"a b\""));
    EXPECT_TRUE (second.messages.isEmpty());

    // Only this user can reach the channel.
    EXPECT_EQ (modeOf (runtime.folder.getChildFile ("Test-App.lock")), 0600);
    EXPECT_EQ (modeOf (runtime.folder.getChildFile ("Test-App.socket")), 0600);

    // Once the first instance ends, the next start is the first again.
    firstChannel = nullptr;
    EXPECT_FALSE (runtime.folder.getChildFile ("Test-App.socket").exists());
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "", second.callback(), secondChannel), InstanceChannel::Claim::first);
}

TEST (InstanceChannel, ASocketLeftByACrashedInstanceIsReplaced)
{
    RuntimeFolder runtime;
    runtime.folder.getChildFile ("Test-App.socket").replaceWithText ("left over");
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel), InstanceChannel::Claim::first);

    EXPECT_EQ (InstanceChannel::claim ("Test-App", "again", {}, other), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("again"));
}

TEST (InstanceChannel, AnOversizedMessageIsDroppedAndTheChannelKeepsWorking)
{
    RuntimeFolder runtime;
    Received first;
    std::unique_ptr<InstanceChannel> channel, other;
    ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel), InstanceChannel::Claim::first);

    const auto huge = juce::String::repeatedString ("x", (int) InstanceChannel::maxMessageBytes + 1);
    EXPECT_EQ (InstanceChannel::claim ("Test-App", huge, {}, other), InstanceChannel::Claim::alreadyRunning);
    // Had it arrived late, the next message would not be the first one delivered.
    EXPECT_TRUE (first.messages.isEmpty());

    EXPECT_EQ (InstanceChannel::claim ("Test-App", "small", {}, other), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
    EXPECT_EQ (first.messages, juce::StringArray ("small"));
}

TEST (InstanceChannel, ARuntimeFolderOthersCanEnterIsNotUsed)
{
    {
        RuntimeFolder runtime (0700);
        EXPECT_EQ (InstanceChannel::getRuntimeFolder(), runtime.folder);
    }
    {
        RuntimeFolder runtime (0755);
        const auto folder = InstanceChannel::getRuntimeFolder();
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
        ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel, guard), InstanceChannel::Claim::first);
    }
    EXPECT_EQ (modeOf (guard), 0600);

    RuntimeFolder another;
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "from another", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (InstanceChannel::claim ("Test-App", "from none", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
    EXPECT_TRUE (waitUntil ([&] { return first.messages.size() >= 2; }));
    EXPECT_EQ (first.messages, juce::StringArray ({ "from another", "from none" }));

    // Once the first has ended, the guard is free again.
    setenv ("XDG_RUNTIME_DIR", another.folder.getFullPathName().toRawUTF8(), 1);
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
    chmod (shared.getFullPathName().toRawUTF8(), 01777);
    RuntimeFolder restoresRuntime;
    unsetenv ("XDG_RUNTIME_DIR");
    const struct Home
    {
        juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        explicit Home (const juce::File& home) { setenv ("HOME", home.getFullPathName().toRawUTF8(), 1); }
        ~Home() { setenv ("HOME", previous.toRawUTF8(), 1); }
    } replacedHome (home);

    const auto squatted = shared.getChildFile ("runtime-" + juce::String ((int) getuid()));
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
        const auto folder = InstanceChannel::getRuntimeFolder (shared);
        ASSERT_NE (folder, juce::File());
        EXPECT_EQ (folder, home.getChildFile (".cache/runtime"));
        struct stat info {};
        ASSERT_EQ (lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISDIR (info.st_mode));
        EXPECT_EQ (info.st_uid, getuid());
        EXPECT_EQ (info.st_mode & 0777, 0700u);
        // Every start of this user finds the same folder, so they still exclude each other.
        EXPECT_EQ (InstanceChannel::getRuntimeFolder (shared), folder);

        squatted.deleteRecursively();
        unlink (squatted.getFullPathName().toRawUTF8());
    }
    // With the name free again, the shared folder is used.
    EXPECT_EQ (InstanceChannel::getRuntimeFolder (shared), squatted);
}

TEST (InstanceChannel, AGuardThatCannotBeMadeLeavesTheRuntimeFolderToKeepOneInstance)
{
    // As beside settings that cannot be saved: a settings folder that is read-only or not a
    // folder at all, or a settings file that is a folder.
    juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    folder.createDirectory();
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
        ASSERT_EQ (InstanceChannel::claim ("Test-App", "", first.callback(), channel, guard), InstanceChannel::Claim::first);
        EXPECT_EQ (InstanceChannel::claim ("Test-App", "second", {}, other, guard), InstanceChannel::Claim::alreadyRunning);
        EXPECT_TRUE (waitUntil ([&] { return ! first.messages.isEmpty(); }));
        EXPECT_EQ (first.messages, juce::StringArray ("second"));
    }
}
