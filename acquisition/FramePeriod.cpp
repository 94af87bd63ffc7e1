/*
 * Converts a frame-rate limit into a throttling period in milliseconds.
 */
#include "acquisition/FramePeriod.h"

#include <cmath>

namespace CVynUSB3 {

uint32_t FramePeriodMs(float framesPerSecond) noexcept
{
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0.0f)
        return 0;
    const double period = std::floor(1000.0 / static_cast<double>(framesPerSecond) + 0.5);
    // Periods at or past the maximum are clamped before the cast so that the conversion stays in
    // range.
    if (!(period < static_cast<double>(kMaxFramePeriodMs)))
        return kMaxFramePeriodMs;
    return static_cast<uint32_t>(period);
}

} // namespace CVynUSB3
