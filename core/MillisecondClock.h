#pragma once

#include <cstdint>

namespace CVynUSB3 {

class Signal;

// The millisecond clock that timers and rate meters read, and their way of
// pausing. The system clock is the monotonic clock; tests put in a clock
// they step by hand, so rates come out exact and fast.
class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    // Milliseconds, wrapping at 32 bits.
    virtual uint32_t Now() noexcept = 0;
    // Waits up to ms for the signal; true when it was set.
    virtual bool WaitFor(Signal& signal, uint32_t ms) = 0;

    static MillisecondClock& System() noexcept;
};

} // namespace CVynUSB3
