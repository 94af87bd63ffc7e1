#pragma once

#include "core/WaitHandle.h"

#include <cstdint>

namespace CVynUSB3 {

class Mutex;

// Holds a mutex for a scope. A mutex that cannot be had within the time-out
// raises "Lock: Mutex::Wait timeout in constructor.".
class Lock {
public:
    explicit Lock(Mutex& mutex, uint32_t ms = kInfiniteWait);
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

    // Releases the mutex if held; a second call does nothing.
    void Release();
    // Takes the mutex again after Release; true when held afterwards.
    bool Acquire(uint32_t ms = kInfiniteWait);
    bool IsHeld() const noexcept { return !released_; }

private:
    Mutex& mutex_;
    bool released_ = true;
};

} // namespace CVynUSB3
