#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cmn::platform
{

/** Makes a program single-instance per user. The first start holds a lock file and listens on a
    local socket, both in the user's runtime folder, which only the user can enter; a later start
    of the same user finds the lock taken, hands its message to the first through the socket and
    does not run. Other users' programs never see each other. Message thread only. */
class InstanceChannel
{
public:
    enum class Claim
    {
        first,          ///< this is the only instance: the channel listens while it lives
        alreadyRunning, ///< another instance of this user runs: the message was handed to it
        unavailable     ///< no channel could be made: run without one
    };

    ~InstanceChannel();

    /** Claims the channel of the named program. As the first instance, `channel` receives the
        listening channel, which calls onMessage on the message thread with each later start's
        message while it lives; otherwise `channel` stays null.
        A guard file, when given, ties the instance to something that does not depend on the
        environment (the settings): a start with another runtime folder finds the guard held
        and hands its message to the socket that the guard names. A guard that cannot be made
        is done without. */
    static Claim claim (const juce::String& programName, const juce::String& message,
                        std::function<void (const juce::String&)> onMessage,
                        std::unique_ptr<InstanceChannel>& channel, const juce::File& guardFile = {});

    /** $XDG_RUNTIME_DIR when it is a folder of this user's own with mode 0700, else such a folder
        named after the user in /tmp, else (when another user took that name first) one in the
        home folder; an invalid file when none is safe. */
    static juce::File getRuntimeFolder();
    /** The same, with another folder in place of /tmp. */
    static juce::File getRuntimeFolder (const juce::File& sharedTemporaryFolder);

    /** Messages longer than this are dropped. */
    static constexpr size_t maxMessageBytes = 64 * 1024;

private:
    struct Connection;

    static Claim claimRuntimeFolder (const juce::String& programName, const juce::String& message,
                                     std::function<void (const juce::String&)> onMessage, int guardFd,
                                     std::unique_ptr<InstanceChannel>& channel);

    InstanceChannel (int lockFd, int guardFd, int listenFd, std::string socketPath,
                     std::function<void (const juce::String&)> onMessage);
    void acceptConnections();
    void readFrom (Connection& connection);
    void drop (Connection& connection);

    const int lockFd, guardFd, listenFd;
    const std::string socketPath;
    const std::function<void (const juce::String&)> onMessage;
    std::vector<std::unique_ptr<Connection>> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};

} // namespace cmn::platform
