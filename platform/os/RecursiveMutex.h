#pragma once

#include "platform/os/KernelObject.h"

#include <atomic>
#include <cstdint>

namespace CVynUSB3::Platform {

// A number that names the calling thread and is never given to another
// thread of the process, not even after this one ends (pthread ids are
// reused). A forked child's thread gets a new one, so it never passes for the
// parent's thread that called fork. Never 0.
uint64_t CurrentThreadToken() noexcept;

// An in-process mutex that its owning thread may take again; each take needs
// its own release. Built on a futex so that an uncontended take and release
// cost one atomic operation each, and a timed take honours its time-out on the
// monotonic clock. Under ThreadSanitizer it announces itself as a recursive
// mutex, so that TSan checks its lock order like pthread's.
class RecursiveMutex final : public MutexObject {
public:
    RecursiveMutex() noexcept;
    ~RecursiveMutex() override;

    WaitStatus Wait(uint32_t ms, int& error) override;
    // Releases one take; EPERM when the caller does not own the mutex.
    int Release() noexcept override;

    bool IsOwnedByCaller() const noexcept { return owner_.load(std::memory_order_relaxed) == CurrentThreadToken(); }
    // How often the owner has taken it; only meaningful for the owner.
    uint32_t GetDepth() const noexcept { return depth_; }

    // Only for a forked child, on its only thread: frees the mutex whoever
    // held it in the parent (those threads do not exist here). TSan's view is
    // left as it is: after a fork of a threaded process TSan ignores the
    // child, and in a single-threaded one only the forking thread, which the
    // child's thread continues, can have held it.
    void ResetInForkedChild() noexcept
    {
        state_.store(0, std::memory_order_relaxed);
        owner_.store(0, std::memory_order_relaxed);
        depth_ = 0;
    }

private:
    WaitStatus Acquire(uint32_t ms, int& error) noexcept;
    bool AcquireSlow(uint32_t ms) noexcept;

    // 0 free, 1 taken, 2 taken and maybe contended.
    std::atomic<uint32_t> state_{0};
    std::atomic<uint64_t> owner_{0};
    uint32_t depth_ = 0;
};

} // namespace CVynUSB3::Platform
