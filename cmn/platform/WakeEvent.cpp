/*
 * A self-resetting event built on a POSIX semaphore that lives inside the object's own storage.
 * signal posts to it; wait blocks until a monotonic deadline and then drains any extra posts.
 */
#include "WakeEvent.h"

#include <cerrno>
#include <ctime>
#include <semaphore.h>

namespace cmn::platform
{

namespace
{
// This stops the build wherever sem_t would not fit the header's 32-byte, 8-aligned buffer.
static_assert (sizeof (sem_t) <= 32 && alignof (sem_t) <= 8, "the semaphore does not fit its storage");
} // namespace

WakeEvent::WakeEvent() noexcept
{
    sem_init (reinterpret_cast<sem_t*> (semaphore), 0, 0);
}

WakeEvent::~WakeEvent()
{
    sem_destroy (reinterpret_cast<sem_t*> (semaphore));
}

void WakeEvent::signal() noexcept
{
    sem_post (reinterpret_cast<sem_t*> (semaphore));
}

bool WakeEvent::wait (int timeoutMs) noexcept
{
    auto* s = reinterpret_cast<sem_t*> (semaphore);
    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    // Example: 1500 ms with tv_nsec at 800000000 adds 1 s and reaches 1300000000, which the carry
    // below turns into one more second and 300000000.
    deadline.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }

    int result;
    while ((result = sem_clockwait (s, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR)
    {
    }
    // Signals given meanwhile count as the one just taken.
    while (sem_trywait (s) == 0)
    {
    }
    return result == 0;
}

} // namespace cmn::platform
