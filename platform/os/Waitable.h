#pragma once

#include "platform/os/KernelObject.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace CVynUSB3::Platform {

class Waitable;

// The outcome of a wait on several objects: which one was taken.
struct WaitAnyResult {
    WaitStatus status;
    size_t index; // valid when Signalled
    int error;    // valid when Failed
};

// The most objects one wait can take, as on the platform the library came from.
inline constexpr size_t kMaxWaitObjects = 64;

// Waits until any of the objects is signalled and takes that one (an
// auto-reset event is cleared, a semaphore unit taken); when several are
// signalled the lowest index is taken. Null entries or too many objects fail
// with EINVAL.
WaitAnyResult WaitAny(std::span<Waitable* const> objects, uint32_t ms);

// An object that can join a wait on several objects: events and semaphores.
// Each keeps its state under its own lock and wakes the threads registered on
// it when it becomes signalled.
class Waitable : public KernelObject {
public:
    ~Waitable() override = default;
    WaitStatus Wait(uint32_t ms, int& error) final;

protected:
    // Called with lock_ held: takes the signalled state when there is one.
    virtual bool TryTakeLocked() noexcept = 0;
    class PendingWakes;
    // Called with lock_ held after the state became signalled: counts a wake
    // for every registered waiter; `wakes`, declared before the lock is
    // taken, notifies them once it is released.
    void WakeWaitersLocked(PendingWakes& wakes) noexcept;

    std::mutex lock_;

private:
    friend WaitAnyResult WaitAny(std::span<Waitable* const> objects, uint32_t ms);
    struct Waiter;
    struct Link;

    bool TryTake() noexcept;
    void Register(Link& link) noexcept;
    void Unregister(Link& link) noexcept;

    Link* waiters_ = nullptr;
};

// An event: auto-reset events let one waiter through per Set and clear
// themselves; manual-reset events stay set until Reset.
class WaitableEvent final : public Waitable {
public:
    WaitableEvent(bool autoReset, bool initiallySet) noexcept : autoReset_(autoReset), set_(initiallySet) {}

    void Set() noexcept;
    void Reset() noexcept;
    bool IsSet() noexcept;

private:
    bool TryTakeLocked() noexcept override;

    const bool autoReset_;
    bool set_;
};

// A counting semaphore with a maximum count.
class CountingSemaphore final : public Waitable {
public:
    // Callers check 0 < maximum <= 0x7fffffff and initial <= maximum.
    CountingSemaphore(uint32_t maximum, uint32_t initial) noexcept : maximum_(maximum), count_(initial) {}

    // Adds one unit; false (nothing changed) when already at the maximum.
    bool Release() noexcept;
    // Sets the count at once (clamped to the maximum), dropping the units held.
    void SetCount(uint32_t count) noexcept;
    uint32_t GetCount() noexcept;

private:
    bool TryTakeLocked() noexcept override;

    const uint32_t maximum_;
    uint32_t count_;
};

} // namespace CVynUSB3::Platform
