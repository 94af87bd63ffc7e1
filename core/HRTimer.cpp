#include "core/HRTimer.h"

namespace CVynUSB3 {

uint32_t HRTimer::Restart()
{
    if (!started_) {
        // The finest period the monotonic clock offers at this unit.
        period_ = 1;
    }
    started_ = true;
    now_ = clock_.Now();
    const uint32_t elapsed = now_ - start_;
    start_ = now_;
    return elapsed;
}

uint32_t HRTimer::Now() noexcept
{
    if (started_)
        now_ = clock_.Now();
    return now_ - start_;
}

void HRTimer::EnsureStarted()
{
    if (!started_)
        Restart();
}

void HRTimer::Stop() noexcept
{
    started_ = false;
}

} // namespace CVynUSB3
