// The widening of 8-bit frame ids into running frame numbers.

#include "acquisition/FrameSequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using CVynUSB3::FrameSequencer;

TEST(FrameSequencer, CountsOnAcrossWrapsGapsAndLateFrames)
{
    const struct {
        const char* name;
        std::vector<uint8_t> ids;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"in order across a wrap", {0, 100, 200, 255, 0, 1}, {0, 100, 200, 255, 256, 257}},
        {"a gap of 191 frames", {10, 201, 10}, {10, 201, 266}},
        {"late frames up to 64 behind", {100, 101, 99, 37, 102}, {100, 101, 99, 37, 102}},
        {"late across a wrap", {100, 200, 255, 2, 254, 3}, {100, 200, 255, 258, 254, 259}},
        {"a first id far ahead counts as late: every head reads it alike", {250, 251}, {0xFFFFFFFAu, 0xFFFFFFFBu}},
        {"no ids: all 0", {0, 0, 0}, {0, 0, 0}},
    };
    // The first id is read against a start of 0: 250 lies 6 behind it, so it counts as late and
    // gives 0 - 6, wrapped to 0xFFFFFFFA. In the other rows an id up to 64 behind the last counts
    // as late, and anything else moves forward.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSequencer sequencer;
        std::vector<uint32_t> numbers;
        for (uint8_t id : c.ids)
            numbers.push_back(sequencer.Next(id));
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST(FrameSequencer, ResetStartsFromZeroAgain)
{
    FrameSequencer sequencer;
    sequencer.Next(200);
    sequencer.Next(40); // 296
    // Reset goes back to that start of 0, so 3 gives 3 and not a number after 296.
    sequencer.Reset();
    EXPECT_EQ(sequencer.Next(3), 3u);
}

} // namespace
