#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The longest period a frame-rate limit gives; a tinier rate is clamped to
// it rather than cast out of range. Sleeps of that length stay interruptible.
inline constexpr uint32_t kMaxFramePeriodMs = 0x7FFFFFFE;

// The milliseconds between two frames of a thread throttled to
// `framesPerSecond`: 1000 / rate rounded half up, so 60 gives 17 and any rate
// above 2000 gives 0. 0 means no throttling, which is also what a rate of 0,
// a negative, NaN or infinite rate means.
uint32_t FramePeriodMs(float framesPerSecond) noexcept;

} // namespace CVynUSB3
