/*
 * Gives each thread a unique token and builds a recursive mutex on a futex word. Wait wraps
 * Acquire in ThreadSanitizer annotations; Acquire handles a repeat take by the owner through
 * owner_ and depth_, otherwise swaps state_ from 0 to 1 or sleeps in AcquireSlow. Release undoes
 * one take and, at depth 0, clears the owner, frees state_ and wakes one sleeper when it was 2.
 * owner_ and depth_ are written only by the thread holding state_.
 */
#include "platform/os/RecursiveMutex.h"

#include "platform/os/Clock.h"
#include "platform/os/Futex.h"
#include "platform/os/TsanMutexAnnotations.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace CVynUSB3::Platform {
namespace {

// Starts at 1 so that 0 can mean "no token yet" and "no owner".
std::atomic<uint64_t> nextThreadToken{1};
thread_local uint64_t threadToken = 0;

// The child's only thread is a copy of the one that forked; it must not
// own what that thread owns in the parent.
void ForgetTokenInChild() noexcept
{
    threadToken = 0;
}

} // namespace

uint64_t CurrentThreadToken() noexcept
{
    if (threadToken == 0) {
        // Once per process, on the first thread that needs a token.
        [[maybe_unused]] static const int registered = pthread_atfork(nullptr, nullptr, ForgetTokenInChild);
        // Relaxed order suffices: only uniqueness of the number matters.
        threadToken = nextThreadToken.fetch_add(1, std::memory_order_relaxed);
    }
    return threadToken;
}

RecursiveMutex::RecursiveMutex() noexcept
{
    VYN_TSAN_RECURSIVE_MUTEX_CREATE(this);
}

RecursiveMutex::~RecursiveMutex()
{
    VYN_TSAN_MUTEX_DESTROY(this);
}

WaitStatus RecursiveMutex::Wait(uint32_t ms, int& error)
{
    VYN_TSAN_MUTEX_PRE_LOCK(this, ms != kInfiniteWaitMs);
    const WaitStatus status = Acquire(ms, error);
    VYN_TSAN_MUTEX_POST_LOCK(this, ms != kInfiniteWaitMs, status == WaitStatus::Signalled);
    return status;
}

WaitStatus RecursiveMutex::Acquire(uint32_t ms, int& error) noexcept
{
    const uint64_t self = CurrentThreadToken();
    // A relaxed load is enough: only this thread ever stores its own token, so a match means the
    // caller already holds the mutex.
    if (owner_.load(std::memory_order_relaxed) == self) {
        // One more take would wrap depth_ to 0 and break the count of releases, so it fails with
        // EAGAIN instead.
        if (depth_ == UINT32_MAX) {
            error = EAGAIN;
            return WaitStatus::Failed;
        }
        ++depth_;
        return WaitStatus::Signalled;
    }
    uint32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed) &&
        !AcquireSlow(ms))
        return WaitStatus::TimedOut;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return WaitStatus::Signalled;
}

bool RecursiveMutex::AcquireSlow(uint32_t ms) noexcept
{
    // A zero wait makes one attempt without setting 2, so a later Release makes no needless wake
    // call.
    if (ms == 0) {
        uint32_t expected = 0;
        return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    const Deadline deadline(ms);
    // Mark the mutex contended; whoever releases it then wakes one sleeper.
    uint32_t previous = state_.exchange(2, std::memory_order_acquire);
    while (previous != 0) {
        if (deadline.IsInfinite()) {
            // FutexWait returns on a wake, a change of state_ or spuriously; the loop swaps again
            // to find out whether the mutex was won.
            FutexWait(state_, 2, nullptr);
        } else {
            timespec left;
            // Remaining fails once the deadline has passed, which Acquire reports as TimedOut.
            if (!deadline.Remaining(left))
                return false;
            FutexWait(state_, 2, &left);
        }
        // A swap that returns 0 means the mutex is taken, and it is held as 2 because other
        // sleepers may remain.
        previous = state_.exchange(2, std::memory_order_acquire);
    }
    return true;
}

int RecursiveMutex::Release() noexcept
{
    if (!IsOwnedByCaller())
        return EPERM;
    VYN_TSAN_MUTEX_PRE_UNLOCK(this);
    // Taken twice, the first Release only lowers depth_ to 1 and leaves state_ held.
    if (--depth_ == 0) {
        // The owner is cleared before state_ is freed, so it cannot overwrite the token of the
        // next owner.
        owner_.store(0, std::memory_order_relaxed);
        // Release order publishes the writes made under the lock; a previous state of 1 means no
        // sleeper, so no wake call is made.
        if (state_.exchange(0, std::memory_order_release) == 2)
            FutexWake(state_, 1);
    }
    VYN_TSAN_MUTEX_POST_UNLOCK(this);
    return 0;
}

} // namespace CVynUSB3::Platform
