#pragma once

#include <cstdint>

namespace CVynUSB3::Platform {

enum class WaitStatus {
    Signalled, // the object was signalled or acquired
    TimedOut,
    Failed, // the error code says why
};

// An object that threads wait on: what the library's wait handles own.
class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Waits up to ms milliseconds (kInfiniteWaitMs: no limit). On Failed,
    // error holds an errno value.
    virtual WaitStatus Wait(uint32_t ms, int& error) = 0;
};

// A kernel object that its owner releases: the mutexes.
class MutexObject : public KernelObject {
public:
    // Releases one take; 0, or EPERM when the caller does not own it.
    virtual int Release() noexcept = 0;
};

} // namespace CVynUSB3::Platform
