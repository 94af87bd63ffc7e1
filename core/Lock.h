#pragma once

#include "core/WaitHandle.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

class Mutex;

// Holds a mutex for a scope. A mutex that cannot be had within the time-out
// raises "Lock: Mutex::Wait timeout in constructor.". A lock can be moved
// (an operation may hand a held lock to its caller); the source then holds
// nothing.
class Lock {
public:
    explicit Lock(Mutex& mutex, uint32_t ms = kInfiniteWait);
    // Also keeps the mutex alive while the lock exists, for a mutex that its
    // owner may replace while someone holds it.
    explicit Lock(std::shared_ptr<Mutex> mutex, uint32_t ms = kInfiniteWait);
    Lock(Lock&& other) noexcept;
    // Releases what this lock holds, then takes over the other's hold.
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

    // Releases the mutex if held; a second call does nothing.
    void Release();
    // Takes the mutex again after Release; true when held afterwards. A
    // moved-from lock has no mutex and answers false.
    bool Acquire(uint32_t ms = kInfiniteWait);
    bool IsHeld() const noexcept { return !released_; }

private:
    void ReleaseQuietly() noexcept;

    Mutex* mutex_;
    std::shared_ptr<Mutex> owner_;
    bool released_ = true;
};

} // namespace CVynUSB3
