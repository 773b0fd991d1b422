/*
 * Checks both entry paths of RealtimeSpinLock. A held lock refuses tryEnter, even from the thread
 * holding it. A ScopedLockType on another thread waits until exit is called, and the lock is free
 * again once that thread's scope has ended.
 */
#include "cmn/platform/RealtimeSpinLock.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

TEST (RealtimeSpinLock, TryingFailsWhileHeldAndAWaiterGetsItOnRelease)
{
    cmn::platform::RealtimeSpinLock lock;
    ASSERT_TRUE (lock.tryEnter());
    EXPECT_FALSE (lock.tryEnter());

    std::atomic<bool> entered { false };
    std::thread waiter ([&] {
        const cmn::platform::RealtimeSpinLock::ScopedLockType held (lock);
        entered = true;
    });
    // The waiter cannot get in before the release, however long it tries.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE (entered.load());

    lock.exit();
    // join returns only after the waiter's scoped lock has released the lock, so the try-lock
    // below tests a free lock.
    waiter.join();
    EXPECT_TRUE (entered.load());

    const cmn::platform::RealtimeSpinLock::ScopedTryLockType tried (lock);
    EXPECT_TRUE (tried.isLocked()) << "the waiter released it";
}
