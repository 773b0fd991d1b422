#pragma once

namespace cmn::platform
{

/** An event that resets itself when a waiter takes it, and that a real-time thread may signal:
    signalling never locks, allocates or waits (a semaphore post, which enters the kernel only to
    wake a thread that waits). */
class WakeEvent
{
public:
    WakeEvent() noexcept;
    ~WakeEvent();

    /** Any thread. Several signals before the next wait count as one. */
    void signal() noexcept;

    /** Waits until the event is signalled or the timeout has passed, and resets it. True when it
        was signalled. */
    bool wait (int timeoutMs) noexcept;

    WakeEvent (const WakeEvent&) = delete;
    WakeEvent& operator= (const WakeEvent&) = delete;

private:
    // The system's semaphore, kept out of this header.
    alignas (8) unsigned char semaphore[32];
};

} // namespace cmn::platform
