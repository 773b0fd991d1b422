#include "cmn/platform/WakeEvent.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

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

TEST (WakeEvent, WakesAThreadThatWaits)
{
    cmn::platform::WakeEvent event;
    std::atomic<int> woken { 0 };
    std::thread waiter ([&]
    {
        // Long enough never to run out here.
        woken = event.wait (60000) ? 1 : -1;
    });
    event.signal();
    waiter.join();
    EXPECT_EQ (woken, 1);
}
