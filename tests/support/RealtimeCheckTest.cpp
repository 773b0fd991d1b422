// The counting must see what a real-time thread would do, whether the call comes from this program,
// from JUCE or from the C++ library; otherwise the tests that expect zero pass for nothing.
#include "RealtimeCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <semaphore.h>
#include <thread>

namespace
{
/** Keeps the compiler from removing an allocation whose result is unused. */
void escape (void* p)
{
    // The empty assembly takes p as an input and clobbers memory, so the compiler must assume the
    // pointer is read and cannot drop the allocation.
    asm volatile ("" : : "g"(p) : "memory");
}

struct Action
{
    // Shown in the trace of a failing action.
    const char* name;
    // The counter this action must raise inside a section.
    std::atomic<int> realtime::Counts::*category;
    std::function<void()> run;
};
} // namespace

TEST (RealtimeCheck, CountsEachKindOfCallOnlyInsideASection)
{
    std::mutex standardMutex;
    juce::CriticalSection juceLock;
    juce::WaitableEvent event;
    sem_t semaphore;
    // It starts at 1000, so the three runs of the sem_wait action never actually block.
    sem_init (&semaphore, 0, 1000);

    const Action actions[] {
        { "operator new", &realtime::Counts::allocations, [] { auto* p = new int (1); escape (p); delete p; } },
        { "std::string", &realtime::Counts::allocations, [] { std::string s (100, 'x'); escape (s.data()); } },
        { "juce::String", &realtime::Counts::allocations, [] { juce::String s ("a long text that is stored on the heap"); escape (&s); } },
        { "free", &realtime::Counts::releases, [] { auto* p = new int (1); escape (p); delete p; } },
        { "std::mutex", &realtime::Counts::mutexLocks, [&] { const std::lock_guard<std::mutex> l (standardMutex); } },
        { "juce::CriticalSection", &realtime::Counts::mutexLocks, [&] { const juce::ScopedLock l (juceLock); } },
        { "tried lock", &realtime::Counts::mutexLocks, [&] { const juce::ScopedTryLock l (juceLock); } },
        { "juce::WaitableEvent::signal", &realtime::Counts::mutexLocks, [&] { event.signal(); } },
        { "sched_yield", &realtime::Counts::blockingCalls, [] { juce::Thread::yield(); } },
        { "sleep", &realtime::Counts::blockingCalls, [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); } },
        { "sem_wait", &realtime::Counts::blockingCalls, [&] { sem_wait (&semaphore); } },
        { "sem_post", &realtime::Counts::wakes, [&] { sem_post (&semaphore); } },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        realtime::Counts counts;
        int afterSection = 0;
        // A fresh thread per action starts with no section active. The first run does any one-time
        // setup outside the section. The last run checks that nothing more is counted once the
        // section has ended, against the snapshot taken in afterSection.
        std::thread ([&] {
            action.run();
            {
                const realtime::ScopedRealtimeSection section (counts);
                action.run();
            }
            afterSection = counts.total() + counts.wakes;
            action.run();
        }).join();

        // Only the action's own category is required to rise. Other counters may also change.
        EXPECT_GT ((counts.*action.category).load(), 0) << counts.describe();
        EXPECT_EQ (counts.total() + counts.wakes, afterSection) << "counted outside the section";
    }
    sem_destroy (&semaphore);
}

TEST (RealtimeCheck, AnotherThreadSeesTheCountsWhileTheSectionRuns)
{
    realtime::Counts counts;
    std::atomic<bool> seen { false };
    std::thread marked ([&] {
        const realtime::ScopedRealtimeSection section (counts);
        while (! seen)
            juce::Thread::yield();
    });

    // This loop reads the counts while the marked thread is still inside its section. The thread's
    // juce::Thread::yield is expected to reach sched_yield, which makes it the first call
    // recorded.
    while (counts.blockingCalls == 0)
        std::this_thread::yield();
    seen = true;
    marked.join();

    EXPECT_NE (counts.describe().find ("first: sched_yield"), std::string::npos) << counts.describe();
    // Yielding must not allocate, or the describe check above would report a different first call.
    EXPECT_EQ (counts.allocations, 0);
}

TEST (RealtimeCheck, QuietCodeCountsNothing)
{
    realtime::Counts counts;
    std::atomic<int> shared { 0 };
    float samples[256] {};
    std::thread ([&] {
        // A JUCE SpinLock is expected to count nothing: the total of 0 below shows that it reaches
        // none of the wrapped lock functions. The value 256 for shared shows that the loop ran.
        const realtime::ScopedRealtimeSection section (counts);
        juce::SpinLock spin;
        const juce::SpinLock::ScopedTryLockType lock (spin);
        for (auto& s : samples)
            s = std::sin ((float) shared.fetch_add (1));
        juce::FloatVectorOperations::multiply (samples, 0.5f, 256);
    }).join();
    EXPECT_EQ (counts.total(), 0) << counts.describe();
    EXPECT_EQ (shared, 256);
}
