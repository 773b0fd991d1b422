#pragma once

#include "InstanceLock.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

namespace cmn::platform
{

/** Makes a program single-instance per user. The first start holds a lock file in the user's
    runtime folder, which only the user can enter, and listens on a local socket whose name the
    system picks and the instance writes into its lock files; a later start of the same user finds
    the lock taken, hands its message to the first through that socket and does not run. Other
    users' programs never see each other: only this user can read the name, and both ends check
    who is at the other. Message thread only. */
class InstanceChannel
{
public:
    enum class Claim
    {
        first,          ///< this is the only instance: the channel holds its locks while it lives
        alreadyRunning, ///< another instance of this user runs: the message was handed to it
        unavailable     ///< no lock could be taken: run without one
    };

    ~InstanceChannel();

    /** Claims the channel of the named program. As the first instance, `channel` receives the
        channel, which calls onMessage on the message thread with each later start's message while
        it lives; otherwise `channel` stays null.
        A guard file, when given, ties the instance to something that does not depend on the
        environment (the settings): a start with another runtime folder, or none, finds the guard
        held and hands its message to the socket that the guard names. The guard is held even
        when no runtime folder can be used; one that cannot be made is done without. */
    static Claim claim (const juce::String& programName, const juce::String& message,
                        std::function<void (const juce::String&)> onMessage,
                        std::unique_ptr<InstanceChannel>& channel, const juce::File& guardFile = {},
                        const juce::File& runtimeFolder = getRuntimeFolder());

    /** Messages longer than this are dropped. */
    static constexpr size_t maxMessageBytes = 64 * 1024;

private:
    struct Connection;

    InstanceChannel (int lockFd, int guardFd, int listenFd, std::function<void (const juce::String&)> onMessage);
    void acceptConnections();
    void readFrom (Connection& connection);
    void drop (Connection& connection);

    const int lockFd, guardFd, listenFd;
    const std::function<void (const juce::String&)> onMessage;
    std::vector<std::unique_ptr<Connection>> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};

} // namespace cmn::platform
