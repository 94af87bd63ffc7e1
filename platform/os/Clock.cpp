/*
 * Builds the wrapping millisecond count and the Deadline used by waits on the steady clock; a
 * Deadline fixes its end once at construction, and HasPassed, Remaining and RemainingAtMost
 * measure against it anew on each call.
 */
#include "platform/os/Clock.h"

#include <algorithm>

namespace CVynUSB3::Platform {

uint32_t MonotonicMilliseconds() noexcept
{
    const auto since = MonotonicClock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps every 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Deadline::Deadline(uint32_t ms) noexcept
    : infinite_(ms >= kInfiniteWaitMs), end_(MonotonicClock::now() + std::chrono::milliseconds(infinite_ ? 0 : ms))
{
}

bool Deadline::HasPassed() const noexcept
{
    return !infinite_ && MonotonicClock::now() >= end_;
}

bool Deadline::Remaining(timespec& left) const noexcept
{
    const auto now = MonotonicClock::now();
    if (now >= end_)
        return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end_ - now).count();
    // Splits the nanoseconds, e.g. 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
    left.tv_sec = static_cast<time_t>(ns / 1000000000);
    left.tv_nsec = static_cast<long>(ns % 1000000000);
    return true;
}

std::chrono::nanoseconds Deadline::RemainingAtMost(std::chrono::nanoseconds cap) const noexcept
{
    if (infinite_)
        return cap;
    const auto now = MonotonicClock::now();
    if (now >= end_)
        return std::chrono::nanoseconds(0);
    return std::min<std::chrono::nanoseconds>(cap, end_ - now);
}

} // namespace CVynUSB3::Platform
