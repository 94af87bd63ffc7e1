/*
 * Checks FramePeriodMs, which turns a frame rate into a whole-millisecond pause. 60 gives 17
 * (1000/60 ≈ 16.7, rounded), 2000 gives 1 and 2001 gives 0 (0.4998 rounds down). Zero, negative,
 * NaN and infinite rates give 0, meaning no throttle, and tiny positive rates stop at
 * kMaxFramePeriodMs.
 */
#include "acquisition/FramePeriod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CVynUSB3 {
namespace {

TEST(FramePeriod, RoundsTheRateToMillisecondsAndMeansNoThrottleForUnusableRates)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const struct {
        float rate;
        uint32_t period;
    } cases[] = {
        {60.0f, 17},
        {1.0f, 1000},
        {2000.0f, 1},
        {2001.0f, 0},
        {2500.0f, 0},
        {std::numeric_limits<float>::max(), 0}, // the default: no limit
        {0.0f, 0},
        {-0.0f, 0},
        {-30.0f, 0},
        {std::nanf(""), 0},
        {kInfinity, 0},
        {-kInfinity, 0},
        {0.001f, 1000000},
        {1e-30f, kMaxFramePeriodMs},
        {std::numeric_limits<float>::denorm_min(), kMaxFramePeriodMs},
    };
    // The rate is streamed with each failure so the report shows which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(FramePeriodMs(c.rate), c.period) << c.rate;
}

} // namespace
} // namespace CVynUSB3
