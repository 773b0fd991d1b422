// Replaces the C library's allocation, locking and waiting functions for the whole test program:
// each one forwards to the C library's own and, on a thread inside a section, is counted first.
// Definitions in the program come before the shared libraries' ones, so calls from JUCE, from the
// C++ library (operator new calls malloc) and from the program itself all arrive here.
#include "RealtimeCheck.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sstream>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The C library's allocator under its own names: no symbol lookup needed, so usable from the start.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);

namespace realtime
{

namespace
{
// Initial-exec: reading it never calls into the C library, which might allocate.
__attribute__ ((tls_model ("initial-exec"))) thread_local Counts* active = nullptr;
} // namespace

// Each call raises the chosen counter, wakes included. Only a non-wake call can set firstCall, and
// compare_exchange_strong succeeds only while it is still null, so exactly one call records itself
// and its caller. This function is a friend of Counts so that it can write those private fields.
void count (Counts& counts, std::atomic<int> Counts::*category, const char* call, void* caller) noexcept
{
    (counts.*category).fetch_add (1);
    // The first call a real-time thread must not make; a wake is not one.
    const char* none = nullptr;
    if (category != &Counts::wakes && counts.firstCall.compare_exchange_strong (none, call))
        counts.firstCaller = caller;
}

int Counts::total() const noexcept
{
    // Each counter is loaded separately, so while sections are still running the sum can mix
    // moments. Wakes are left out, so a section that only posts semaphores totals 0.
    return allocations + releases + mutexLocks + blockingCalls;
}

std::string Counts::describe() const
{
    std::ostringstream text;
    text << allocations << " allocations, " << releases << " releases, " << mutexLocks << " mutex locks, "
         << blockingCalls << " blocking calls, " << wakes << " wakes";
    // A null firstCall means no non-wake call was counted, and the text ends after the counts,
    // e.g. "0 allocations, 0 releases, 0 mutex locks, 0 blocking calls, 3 wakes".
    if (const auto* call = firstCall.load())
    {
        text << "; first: " << call;
        // The program's own functions are not exported: then the place for addr2line.
        Dl_info info {};
        const auto* caller = static_cast<const char*> (firstCaller.load());
        // dladdr returns 0 when the address lies in no loaded object, and then only the raw
        // address is printed. Otherwise the symbol name is given if one covers it, else the
        // object's file and the offset from its load base.
        if (dladdr (caller, &info) == 0)
            text << " from " << static_cast<const void*> (caller);
        else if (info.dli_sname != nullptr)
            text << " from " << info.dli_sname;
        else
            text << " from " << info.dli_fname << " +0x" << std::hex << (caller - static_cast<const char*> (info.dli_fbase));
    }
    return text.str();
}

ScopedRealtimeSection::ScopedRealtimeSection (Counts& countsToAddTo) noexcept
{
    // active is per thread, so only this thread's calls reach these counts. The destructor sets it
    // to null rather than restoring an earlier value, so an inner section would end counting for
    // an outer one as well.
    active = &countsToAddTo;
}

ScopedRealtimeSection::~ScopedRealtimeSection()
{
    active = nullptr;
}

} // namespace realtime

namespace
{
using realtime::Counts;

inline void note (std::atomic<int> Counts::*category, const char* call, void* caller) noexcept
{
    // Outside a section this single thread-local read is the whole cost of a wrapper.
    if (auto* counts = realtime::active)
        realtime::count (*counts, category, call, caller);
}

// The builtin is evaluated inside the wrapper that expands the macro, so it yields the return
// address into the code that called malloc, lock or wait, not into note.
#define NOTE(category, call) note (&Counts::category, call, __builtin_return_address (0))

/** The C library's function of that name, found once; looked up lazily only for calls made before
    main, when no section can be active. */
template <typename Function>
Function lookUp (Function& cache, const char* name, const char* version) noexcept
{
    // RTLD_NEXT searches the objects loaded after this one, so it finds the C library's definition
    // rather than the wrapper below. The cache keeps the result, so each name is looked up only
    // once.
    if (cache == nullptr)
        cache = reinterpret_cast<Function> (version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name));
    return cache;
}

// Taking the types from the C library's declarations with decltype keeps each pointer's signature
// the same as the function it replaces. lookUpEverything fills them.
decltype (&::pthread_mutex_lock) real_pthread_mutex_lock = nullptr;
decltype (&::pthread_mutex_trylock) real_pthread_mutex_trylock = nullptr;
decltype (&::pthread_mutex_timedlock) real_pthread_mutex_timedlock = nullptr;
decltype (&::pthread_mutex_clocklock) real_pthread_mutex_clocklock = nullptr;
decltype (&::pthread_rwlock_rdlock) real_pthread_rwlock_rdlock = nullptr;
decltype (&::pthread_rwlock_wrlock) real_pthread_rwlock_wrlock = nullptr;
decltype (&::pthread_rwlock_tryrdlock) real_pthread_rwlock_tryrdlock = nullptr;
decltype (&::pthread_rwlock_trywrlock) real_pthread_rwlock_trywrlock = nullptr;
decltype (&::pthread_spin_lock) real_pthread_spin_lock = nullptr;
decltype (&::pthread_spin_trylock) real_pthread_spin_trylock = nullptr;
decltype (&::pthread_cond_wait) real_pthread_cond_wait = nullptr;
decltype (&::pthread_cond_timedwait) real_pthread_cond_timedwait = nullptr;
decltype (&::pthread_cond_clockwait) real_pthread_cond_clockwait = nullptr;
decltype (&::sem_wait) real_sem_wait = nullptr;
decltype (&::sem_timedwait) real_sem_timedwait = nullptr;
decltype (&::sem_clockwait) real_sem_clockwait = nullptr;
decltype (&::sem_post) real_sem_post = nullptr;
decltype (&::sched_yield) real_sched_yield = nullptr;
decltype (&::nanosleep) real_nanosleep = nullptr;
decltype (&::clock_nanosleep) real_clock_nanosleep = nullptr;
decltype (&::usleep) real_usleep = nullptr;
decltype (&::sleep) real_sleep = nullptr;
decltype (&::pthread_join) real_pthread_join = nullptr;
decltype (&::poll) real_poll = nullptr;
decltype (&::select) real_select = nullptr;
decltype (&::epoll_wait) real_epoll_wait = nullptr;
decltype (&::read) real_read = nullptr;
decltype (&::write) real_write = nullptr;
decltype (&::syscall) real_syscall = nullptr;

// For example, REAL (sem_wait) becomes lookUp (real_sem_wait, "sem_wait", versionOf ("sem_wait")).
// The name is pasted into the cache variable and turned into a string for the lookup.
#define REAL(name) lookUp (real_##name, #name, versionOf (#name))

/** The condition variables keep an older version beside the current one, which dlsym might give. */
constexpr const char* versionOf (const char* name) noexcept
{
    // REAL (pthread_cond_wait) therefore asks dlvsym for version "GLIBC_2.3.2". Every other name
    // gets null, which selects a plain dlsym.
    return __builtin_strcmp (name, "pthread_cond_wait") == 0 || __builtin_strcmp (name, "pthread_cond_timedwait") == 0
             ? "GLIBC_2.3.2"
             : nullptr;
}

// Looked up before main, so that no lookup (which may allocate) happens inside a section.
__attribute__ ((constructor)) void lookUpEverything()
{
    // Each call fills its cache here. Afterwards, REAL in a wrapper only reads the pointer.
    REAL (pthread_mutex_lock);
    REAL (pthread_mutex_trylock);
    REAL (pthread_mutex_timedlock);
    REAL (pthread_mutex_clocklock);
    REAL (pthread_rwlock_rdlock);
    REAL (pthread_rwlock_wrlock);
    REAL (pthread_rwlock_tryrdlock);
    REAL (pthread_rwlock_trywrlock);
    REAL (pthread_spin_lock);
    REAL (pthread_spin_trylock);
    REAL (pthread_cond_wait);
    REAL (pthread_cond_timedwait);
    REAL (pthread_cond_clockwait);
    REAL (sem_wait);
    REAL (sem_timedwait);
    REAL (sem_clockwait);
    REAL (sem_post);
    REAL (sched_yield);
    REAL (nanosleep);
    REAL (clock_nanosleep);
    REAL (usleep);
    REAL (sleep);
    REAL (pthread_join);
    REAL (poll);
    REAL (select);
    REAL (epoll_wait);
    REAL (read);
    REAL (write);
    REAL (syscall);
}
} // namespace

// The default visibility exports these definitions under their C names even when the build hides
// symbols. This lets them stand in for the library's.
#define INTERPOSED extern "C" __attribute__ ((visibility ("default")))

//==============================================================================
// Heap

INTERPOSED void* malloc (size_t size)
{
    // The call is counted before it is forwarded, so an allocation that fails still counts. Going
    // through REAL here could recurse, because a symbol lookup may itself call malloc.
    NOTE (allocations, "malloc");
    return __libc_malloc (size);
}

INTERPOSED void* calloc (size_t count, size_t size)
{
    NOTE (allocations, "calloc");
    return __libc_calloc (count, size);
}

INTERPOSED void* realloc (void* block, size_t size)
{
    NOTE (allocations, "realloc");
    return __libc_realloc (block, size);
}

INTERPOSED void free (void* block)
{
    // Freeing null does nothing, so deleting a null pointer inside a section adds no release.
    if (block != nullptr)
        NOTE (releases, "free");
    __libc_free (block);
}

INTERPOSED void* memalign (size_t alignment, size_t size)
{
    NOTE (allocations, "memalign");
    return __libc_memalign (alignment, size);
}

INTERPOSED void* aligned_alloc (size_t alignment, size_t size)
{
    NOTE (allocations, "aligned_alloc");
    // Served by the same memalign entry as memalign itself.
    return __libc_memalign (alignment, size);
}

INTERPOSED int posix_memalign (void** result, size_t alignment, size_t size)
{
    // Counted before the arguments are checked, so a rejected request still counts.
    NOTE (allocations, "posix_memalign");
    // The alignment must be a power of two and at least a pointer's size. For example, 24 & 23 is
    // 16, so 24 gives EINVAL, and 4 is below 8 on a 64-bit build. Errors are returned, not set in
    // errno, and *result is left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

INTERPOSED void* valloc (size_t size)
{
    NOTE (allocations, "valloc");
    return __libc_valloc (size);
}

INTERPOSED void* pvalloc (size_t size)
{
    NOTE (allocations, "pvalloc");
    return __libc_pvalloc (size);
}

//==============================================================================
// Locks, tried ones included: a real-time thread takes none

INTERPOSED int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    // Counted whether or not the lock is free. A thread that takes a lock at all can be made to
    // wait.
    NOTE (mutexLocks, "pthread_mutex_lock");
    return REAL (pthread_mutex_lock) (m);
}

INTERPOSED int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    NOTE (mutexLocks, "pthread_mutex_trylock");
    // A try that fails at once is counted too.
    return REAL (pthread_mutex_trylock) (m);
}

INTERPOSED int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t) noexcept
{
    NOTE (mutexLocks, "pthread_mutex_timedlock");
    return REAL (pthread_mutex_timedlock) (m, t);
}

INTERPOSED int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const timespec* t) noexcept
{
    NOTE (mutexLocks, "pthread_mutex_clocklock");
    return REAL (pthread_mutex_clocklock) (m, c, t);
}

INTERPOSED int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_rwlock_rdlock");
    return REAL (pthread_rwlock_rdlock) (l);
}

INTERPOSED int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_rwlock_wrlock");
    return REAL (pthread_rwlock_wrlock) (l);
}

INTERPOSED int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_rwlock_tryrdlock");
    return REAL (pthread_rwlock_tryrdlock) (l);
}

INTERPOSED int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_rwlock_trywrlock");
    return REAL (pthread_rwlock_trywrlock) (l);
}

INTERPOSED int pthread_spin_lock (pthread_spinlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_spin_lock");
    return REAL (pthread_spin_lock) (l);
}

INTERPOSED int pthread_spin_trylock (pthread_spinlock_t* l) noexcept
{
    NOTE (mutexLocks, "pthread_spin_trylock");
    return REAL (pthread_spin_trylock) (l);
}

//==============================================================================
// Calls that can put the thread to sleep

INTERPOSED int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    // Counted once per call, whether or not the thread actually sleeps.
    NOTE (blockingCalls, "pthread_cond_wait");
    return REAL (pthread_cond_wait) (c, m);
}

INTERPOSED int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
{
    NOTE (blockingCalls, "pthread_cond_timedwait");
    return REAL (pthread_cond_timedwait) (c, m, t);
}

INTERPOSED int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t)
{
    NOTE (blockingCalls, "pthread_cond_clockwait");
    return REAL (pthread_cond_clockwait) (c, m, clock, t);
}

INTERPOSED int sem_wait (sem_t* s)
{
    NOTE (blockingCalls, "sem_wait");
    return REAL (sem_wait) (s);
}

INTERPOSED int sem_timedwait (sem_t* s, const timespec* t)
{
    NOTE (blockingCalls, "sem_timedwait");
    return REAL (sem_timedwait) (s, t);
}

INTERPOSED int sem_clockwait (sem_t* s, clockid_t clock, const timespec* t)
{
    NOTE (blockingCalls, "sem_clockwait");
    return REAL (sem_clockwait) (s, clock, t);
}

//==============================================================================
// Waking another thread: allowed, but counted

INTERPOSED int sem_post (sem_t* s) noexcept
{
    // Counted only as a wake: count keeps it out of firstCall, and total() leaves it out.
    NOTE (wakes, "sem_post");
    return REAL (sem_post) (s);
}

//==============================================================================
// More calls that can put the thread to sleep

INTERPOSED int sched_yield() noexcept
{
    // Yielding hands the processor away, so it is counted with the calls that sleep.
    NOTE (blockingCalls, "sched_yield");
    return REAL (sched_yield)();
}

INTERPOSED int nanosleep (const timespec* duration, timespec* remaining)
{
    NOTE (blockingCalls, "nanosleep");
    return REAL (nanosleep) (duration, remaining);
}

INTERPOSED int clock_nanosleep (clockid_t clock, int flags, const timespec* t, timespec* remaining)
{
    NOTE (blockingCalls, "clock_nanosleep");
    return REAL (clock_nanosleep) (clock, flags, t, remaining);
}

INTERPOSED int usleep (useconds_t microseconds)
{
    NOTE (blockingCalls, "usleep");
    return REAL (usleep) (microseconds);
}

INTERPOSED unsigned int sleep (unsigned int seconds)
{
    NOTE (blockingCalls, "sleep");
    return REAL (sleep) (seconds);
}

INTERPOSED int pthread_join (pthread_t thread, void** result)
{
    NOTE (blockingCalls, "pthread_join");
    return REAL (pthread_join) (thread, result);
}

INTERPOSED int poll (pollfd* fds, nfds_t count, int timeout)
{
    NOTE (blockingCalls, "poll");
    return REAL (poll) (fds, count, timeout);
}

INTERPOSED int select (int count, fd_set* readable, fd_set* writable, fd_set* failed, timeval* timeout)
{
    NOTE (blockingCalls, "select");
    return REAL (select) (count, readable, writable, failed, timeout);
}

INTERPOSED int epoll_wait (int fd, epoll_event* events, int count, int timeout)
{
    NOTE (blockingCalls, "epoll_wait");
    return REAL (epoll_wait) (fd, events, count, timeout);
}

INTERPOSED ssize_t read (int fd, void* data, size_t size)
{
    NOTE (blockingCalls, "read");
    // Counted on any descriptor, including ones that return at once, because a read can wait for
    // its data.
    return REAL (read) (fd, data, size);
}

INTERPOSED ssize_t write (int fd, const void* data, size_t size)
{
    NOTE (blockingCalls, "write");
    return REAL (write) (fd, data, size);
}

INTERPOSED long syscall (long number, ...) noexcept
{
    // The real syscall is given all six arguments whatever the number uses. This wrapper cannot
    // tell how many arguments its caller passed.
    va_list list;
    va_start (list, number);
    long args[6];
    for (auto& arg : args)
        arg = va_arg (list, long);
    va_end (list);

    if (number == SYS_futex)
    {
        // args[1] is the futex operation, since args[0] is the futex address. The mask strips the
        // private and clock flag bits, so FUTEX_WAIT_PRIVATE matches FUTEX_WAIT. Wake operations
        // are counted neither as blocking calls nor as wakes.
        const auto op = args[1] & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI)
            NOTE (blockingCalls, "futex wait");
    }
    // Forwarded unchanged, with its result and errno left as the real call sets them.
    return REAL (syscall) (number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
