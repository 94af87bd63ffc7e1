#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace CVynUSB3::Sim {

// The camera's clock, which its time-stamp register and the time stamps of
// its frames read: `start` at power-up, then one tick per 10^exponent
// seconds (exponent -9 to 6), in 32 bits. A time before power-up reads
// `start`.
inline uint32_t CameraClockReading(uint32_t start, std::chrono::steady_clock::duration sincePowerUp,
                                   int exponent) noexcept
{
    uint64_t tickNanoseconds = 1;
    for (int e = -9; e < std::min(exponent, 6); ++e)
        tickNanoseconds *= 10;
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(sincePowerUp).count();
    return start + static_cast<uint32_t>(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)) / tickNanoseconds);
}

} // namespace CVynUSB3::Sim
