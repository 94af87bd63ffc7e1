#pragma once

#include "platform/os/Clock.h"

#include <atomic>
#include <cstdint>

namespace CVynUSB3::Platform {

// What threads sleep on until another tells them that the state they watch
// (kept by the caller, under the caller's own lock) may have changed. The
// word is the kernel's futex itself: a woken thread has no mutex to take
// again (a condition variable's waiter takes its mutex back marked as
// contended, so its next unlock makes a system call), and a wake with
// nobody asleep, or with the sleepers already woken, makes none.
//
// Use: Await with the caller's lock held; or, where the state is not under
// one lock: seen = Current(); look at the state; if it is not there yet,
// Sleep(seen, deadline) and look again. A change made before Wake is never
// missed: Sleep returns at once when a wake came after Current.
class WakeWord {
public:
    uint32_t Current() const noexcept { return word_.load(std::memory_order_acquire) >> 1; }
    // Sleeps while no wake came since `seen` was read, at most until the
    // deadline; false when the deadline had passed (it never sleeps then).
    // May return early: callers look at their state again.
    bool Sleep(uint32_t seen, const Deadline& deadline) noexcept;
    // Wakes every sleeper (they look at their state again).
    void Wake() noexcept;

    // As a condition variable's wait with a predicate: `lock` holds the
    // lock of the state that `ready` looks at, and the waker changes that
    // state under it before it wakes. True once ready; false when the
    // deadline came first (a deadline already passed only looks).
    template <class Lock, class Ready>
    bool Await(Lock& lock, const Deadline& deadline, Ready ready)
    {
        while (!ready()) {
            const uint32_t seen = Current();
            lock.unlock();
            const bool slept = Sleep(seen, deadline);
            lock.lock();
            if (!slept)
                return ready();
        }
        return true;
    }

private:
    // The count of wakes above bit 0, which says that some thread may be
    // asleep on the word; a wake clears it.
    std::atomic<uint32_t> word_{0};
};

} // namespace CVynUSB3::Platform
