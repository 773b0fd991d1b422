#pragma once

#include <atomic>
#include <string>

/** Counts what a real-time thread must never do: heap allocation and release, mutex locks (also
    tried ones) and calls that can put the thread to sleep; and, apart from those, the semaphore posts
    with which it may wake another thread (each one a system call when that thread waits). The
    program's calls to the C library are intercepted; they are counted only on a thread inside a
    ScopedRealtimeSection, so the rest of a test program runs as usual.

    Link a test program with fathomrig_realtime_check to use it (not in sanitizer builds, whose
    run-time libraries intercept the same calls). */
namespace realtime
{

/** What the sections that reported into it did. Any thread may read it while they run. */
struct Counts
{
    std::atomic<int> allocations { 0 };
    std::atomic<int> releases { 0 };
    std::atomic<int> mutexLocks { 0 };
    std::atomic<int> blockingCalls { 0 };
    /** Allowed, so not in total(). */
    std::atomic<int> wakes { 0 };

    /** What a real-time thread must never do. */
    int total() const noexcept;

    /** The counts and the first offending call with its caller, for a failure message. */
    std::string describe() const;

private:
    friend void count (Counts&, std::atomic<int> Counts::*, const char*, void*) noexcept;
    std::atomic<const char*> firstCall { nullptr };
    std::atomic<void*> firstCaller { nullptr };
};

/** Marks the calling thread as real-time while it exists: what the thread does meanwhile is added
    to the counts. Sections do not nest. */
class ScopedRealtimeSection
{
public:
    explicit ScopedRealtimeSection (Counts& countsToAddTo) noexcept;
    ~ScopedRealtimeSection();

    ScopedRealtimeSection (const ScopedRealtimeSection&) = delete;
    ScopedRealtimeSection& operator= (const ScopedRealtimeSection&) = delete;
};

} // namespace realtime
