#pragma once

#include "core/WaitHandle.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

namespace Platform {
class WaitableEvent;
}

// A counting semaphore; Wait takes one unit.
class Semaphore : public WaitHandle {
public:
    // Needs 0 < maximum <= 0x7fffffff and initial <= maximum, else
    // "Error creating handle".
    Semaphore(uint32_t maximum, uint32_t initial);
    Semaphore(Semaphore&&) noexcept = default;
    Semaphore& operator=(Semaphore&&) noexcept = default;

    // Adds one unit; false, and nothing changes, at the maximum.
    bool Release();
    // Drops every unit and puts back the initial count (at most the maximum
    // the semaphore was created with), in one step.
    virtual void Reset();
    // Stores new counts and resets; the maximum the semaphore was created
    // with still bounds its count.
    void SetCounts(uint32_t maximum, uint32_t initial);

    uint32_t GetMaximum() const noexcept { return maximum_; }
    uint32_t GetInitial() const noexcept { return initial_; }

private:
    uint32_t maximum_;
    uint32_t initial_;
};

// A semaphore whose waits can all be called off: after Abort every Wait
// answers false at once, units or not, until Reset.
class AbortableSemaphore : public Semaphore {
public:
    AbortableSemaphore(uint32_t maximum, uint32_t initial);
    AbortableSemaphore(AbortableSemaphore&&) noexcept;
    AbortableSemaphore& operator=(AbortableSemaphore&&) noexcept;
    ~AbortableSemaphore() override;

    // True when a unit was taken; false on abort (which wins when both are
    // there) or time-out.
    bool Wait(uint32_t ms) override;
    void Abort();
    // Drops the units (also those released while aborted), puts back the
    // initial count, then clears the abort.
    void Reset() override;

private:
    std::unique_ptr<Platform::WaitableEvent> abort_;
};

} // namespace CVynUSB3
