#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace CVynUSB3::Platform {

// A wait of this many milliseconds or more has no limit.
inline constexpr uint32_t kInfiniteWaitMs = 0x7fffffff;

using MonotonicClock = std::chrono::steady_clock;

// Milliseconds on the monotonic clock, wrapping at 32 bits.
uint32_t MonotonicMilliseconds() noexcept;

// The end of a wait given in milliseconds, on the monotonic clock.
class Deadline {
public:
    explicit Deadline(uint32_t ms) noexcept;

    bool IsInfinite() const noexcept { return infinite_; }
    bool HasPassed() const noexcept;
    MonotonicClock::time_point TimePoint() const noexcept { return end_; }
    // Time left as a relative timespec; false when the deadline has passed.
    bool Remaining(timespec& left) const noexcept;
    // Time left, at most cap; zero when passed.
    std::chrono::nanoseconds RemainingAtMost(std::chrono::nanoseconds cap) const noexcept;

private:
    bool infinite_;
    MonotonicClock::time_point end_;
};

} // namespace CVynUSB3::Platform
