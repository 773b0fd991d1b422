#pragma once

#include <atomic>
#include <vector>

/** Shows that threads really ran at the same time. Each worker reports its operations; one thread,
    the observer, looks once per operation of its own which workers made progress since it last
    looked. A worker that made progress during many of the observer's operations overlapped with it. */
class Interleaving
{
public:
    explicit Interleaving (int numWorkers) : operations ((size_t) numWorkers), seen ((size_t) numWorkers), overlaps ((size_t) numWorkers) {}

    /** A worker finished one operation. */
    void progress (int worker) noexcept { operations[(size_t) worker].fetch_add (1, std::memory_order_relaxed); }

    /** The observer finished one operation. Only the observer's thread calls this. */
    void observe() noexcept
    {
        for (size_t i = 0; i < operations.size(); ++i)
        {
            const auto now = operations[i].load (std::memory_order_relaxed);
            if (now != seen[i])
                overlaps[i].fetch_add (1, std::memory_order_relaxed);
            seen[i] = now;
        }
    }

    /** The observer's operations during which the worker made progress. */
    int getOverlaps (int worker) const noexcept { return overlaps[(size_t) worker].load(); }
    int getOperations (int worker) const noexcept { return operations[(size_t) worker].load(); }

    /** Every worker made progress during at least that many of the observer's operations. */
    bool overlapped (int count) const noexcept
    {
        for (const auto& o : overlaps)
            if (o.load() < count)
                return false;
        return true;
    }

private:
    std::vector<std::atomic<int>> operations;
    std::vector<int> seen;
    std::vector<std::atomic<int>> overlaps;
};
