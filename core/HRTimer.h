#pragma once

#include "core/MillisecondClock.h"

#include <cstdint>

namespace CVynUSB3 {

// A millisecond stopwatch. Differences are taken in 32-bit unsigned
// arithmetic, so it survives the clock's wrap. Linux timers need no
// resolution request, so starting always succeeds with a period of 1 ms.
class HRTimer {
public:
    explicit HRTimer(MillisecondClock& clock = MillisecondClock::System()) noexcept : clock_(clock) {}
    HRTimer(const HRTimer&) = delete;
    HRTimer& operator=(const HRTimer&) = delete;
    virtual ~HRTimer() { Stop(); }

    // Starts if stopped; returns the milliseconds since the previous start
    // and starts counting again from now.
    uint32_t Restart();
    // Milliseconds since the last start (the last reading when stopped).
    uint32_t Now() noexcept;
    void EnsureStarted();
    void Stop() noexcept;

    bool IsStarted() const noexcept { return started_; }
    uint32_t GetPeriod() const noexcept { return period_; }

private:
    MillisecondClock& clock_;
    uint32_t period_ = 0;
    uint32_t start_ = 0;
    uint32_t now_ = 0;
    bool started_ = false;
};

} // namespace CVynUSB3
