#include "cmn/platform/WakeEvent.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
/** True once the thread sleeps in a futex call, where a semaphore wait blocks: read from the
    kernel's own record of the thread, so a wait that returned at once never passes for one. */
bool isBlockedInFutex (pid_t thread)
{
    std::ifstream syscallFile ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long number = -1;
    return (syscallFile >> number) && number == SYS_futex;
}
} // namespace

TEST (WakeEvent, ASignalWakesOneWaitAndResets)
{
    cmn::platform::WakeEvent event;
    EXPECT_FALSE (event.wait (1)) << "not signalled yet";

    // Signals given before the wait count as one.
    event.signal();
    event.signal();
    event.signal();
    EXPECT_TRUE (event.wait (1000));
    EXPECT_FALSE (event.wait (1));
}

TEST (WakeEvent, WakesAThreadThatIsAlreadyWaiting)
{
    cmn::platform::WakeEvent event;
    std::atomic<pid_t> waiterId { 0 };
    std::atomic<int> woken { 0 };
    std::thread waiter ([&]
    {
        waiterId = (pid_t) syscall (SYS_gettid);
        // Long enough never to run out here.
        woken = event.wait (60000) ? 1 : -1;
    });

    // The signal must find the thread asleep in its wait, not come before it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((waiterId == 0 || ! isBlockedInFutex (waiterId)) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (isBlockedInFutex (waiterId)) << "the thread never blocked in its wait";
    EXPECT_EQ (woken, 0);
    event.signal();
    waiter.join();
    EXPECT_EQ (woken, 1);
}

TEST (WakeEvent, AWaitWithoutASignalEndsWhenItsTimeIsUpAndNotBefore)
{
    cmn::platform::WakeEvent event;
    for (const int timeoutMs : { 0, 30, 1100 })
    {
        SCOPED_TRACE (timeoutMs);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (event.wait (timeoutMs));
        EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (timeoutMs));
    }
}
