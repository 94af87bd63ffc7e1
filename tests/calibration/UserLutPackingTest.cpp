// How a table's values become the bytes the camera stores, and floats
// become values.

#include "support/ErrorMessage.h"

#include "calibration/UserLutPacking.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace CVynUSB3;
using VynTestSupport::ExpectError;

TEST(UserLutPacking, TopAlignsEachValueInLittleEndianEntries)
{
    struct Case {
        uint32_t bytesPerEntry, width, value;
        std::vector<uint8_t> bytes;
    };
    // Each value is shifted left by 8 × bytesPerEntry − width and stored low byte first: 0x0ABC at
    // width 12 in 2 bytes becomes 0xABC0, bytes C0 AB; 0x3F at width 6 becomes 0xFC; 0xABCDEF at
    // width 24 becomes 0xABCDEF00, bytes 00 EF CD AB.
    const Case cases[] = {
        {2, 16, 0x0ABC, {0xBC, 0x0A}},
        {2, 12, 0x0ABC, {0xC0, 0xAB}},
        {1, 8, 0xAB, {0xAB}},
        {1, 6, 0x3F, {0xFC}},
        {4, 32, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {4, 24, 0xABCDEF, {0x00, 0xEF, 0xCD, 0xAB}},
        {4, 32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}, // width 32: the maximum fits
        {4, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerEntry << " bytes, width " << c.width);
        const uint32_t values[] = {c.value, 0};
        std::vector<uint8_t> expected = c.bytes;
        // The second value, 0, packs to zero bytes, so the expected bytes are padded out to two
        // entries.
        expected.resize(2 * c.bytesPerEntry, 0);
        EXPECT_EQ(PackUserLutChannel(values, 2, c.bytesPerEntry, c.width), expected);
    }
}

TEST(UserLutPacking, RefusesWhatTheEntryCannotHold)
{
    const uint32_t small[] = {1, 2};
    // 4096 is one past the 12-bit maximum of 4095.
    const uint32_t large[] = {1, 4096};
    ExpectError<Exception>([&] { PackUserLutChannel(small, 2, 1, 9); }, L"Internal error #122.");
    // Three bytes per entry is refused, unlike the 1, 2 and 4 accepted above.
    ExpectError<Exception>([&] { PackUserLutChannel(small, 2, 3, 12); }, L"Internal error #121.");
    ExpectError<ArgumentOutOfRangeException>(
        [&] { PackUserLutChannel(large, 2, 2, 12); },
        L"Invalid value for argument Array: Argument Array out of range: All LUT values must lower than 4095.");
    // The value test comes first for each value, in order.
    ExpectError<ArgumentOutOfRangeException>(
        [&] { PackUserLutChannel(large + 1, 1, 3, 12); },
        L"Invalid value for argument Array: Argument Array out of range: All LUT values must lower than 4095.");
}

TEST(UserLutPacking, FloatsScaleToTheWidthAndRoundHalfUp)
{
    struct Case {
        uint32_t width;
        float value;
        uint32_t expected;
    };
    // Each value is multiplied by 2^width − 1 and rounded half up: 0.5 at 8 bits is 127.5, which
    // becomes 128; 0.25 at 12 bits is 1023.75, which becomes 1024; width 32 reaches 0xFFFFFFFF
    // without overflow.
    const Case cases[] = {
        {8, 1.0f, 255}, {8, 0.5f, 128}, {8, 0.0f, 0}, {12, 0.25f, 1024}, {32, 1.0f, 0xFFFFFFFF}, {16, 1.0f, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " bits, " << c.value);
        EXPECT_EQ(UserLutValuesOfFloats(&c.value, 1, c.width), std::vector<uint32_t>{c.expected});
    }
    const float refused[] = {-0.001f, 1.001f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (float value : refused) {
        // The bad value follows a good one, and the call still throws rather than converting the
        // good value.
        const float values[] = {0.5f, value};
        ExpectError<ArgumentOutOfRangeException>(
            [&] { UserLutValuesOfFloats(values, 2, 8); },
            L"Invalid value for argument Array: Argument Array out of range: All LUT values must be between 0 and 1.");
    }
}
