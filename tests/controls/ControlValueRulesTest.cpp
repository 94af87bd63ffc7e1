/*
 * Pins the pure helpers the feature controls rest on, with no camera involved: float-to-register
 * rounding, the range checks and the exact ArgumentException texts they raise, register address
 * and mask arithmetic, presence decoding from an inquiry word, and the feature and peripheral name
 * tables. Each case table runs in a loop under SCOPED_TRACE, so a failure names the input row that
 * caused it.
 */
#include "controls/ControlPresence.h"
#include "controls/ControlValueRules.h"
#include "controls/FeatureRegisters.h"
#include "controls/FeatureTable.h"
#include "controls/PeripheralRegisters.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace CVynUSB3;

// Rounding adds one half and keeps the low 32 bits, so 2.5 becomes 3.0, hence 3, and 2.49 becomes
// 2.99, hence 2. The rows also fix the limits. NaN and negative infinity give 0. Positive infinity
// and the float maximum give all ones. Yet 2^32, which still fits in 64 bits, wraps to 0.
TEST(ControlValueRules, FloatValuesRoundHalfUpAndSaturate)
{
    struct Row {
        float value;
        uint32_t expected;
    };
    const Row rows[] = {
        {2.5f, 3},
        {2.49f, 2},
        {0.0f, 0},
        {0.49999997f, 0}, // float arithmetic would give 1
        {4095.5f, 4096},
        {-2.7f, 0xFFFFFFFEu}, // -2.2 towards zero is -2, low 32 bits
        {4294967296.0f, 0},   // 2^32: the low 32 bits of a 64-bit value
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
        {std::numeric_limits<float>::max(), 0xFFFFFFFFu},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ControlValueRules::RoundToInteger(row.value), row.expected);
    }
}

// Every message carries the feature name twice, the rejected value and the bound it crossed. The
// exception's argument name is the bare feature name.
TEST(ControlValueRules, RangeMessagesNameTheFeature)
{
    const String gain(L"Gain");
    struct IntegerRow {
        uint32_t value, minimum, maximum;
        const wchar_t* message;
    };
    // Values and limits are whole 32-bit numbers (an absolute feature's
    // range may pass 2^31) and print unsigned.
    const IntegerRow integerRows[] = {
        {5000, 0, 4095, L"Invalid value for argument Gain: Invalid value 5000: Gain must not exceed 4095."},
        {3, 16, 4095, L"Invalid value for argument Gain: Invalid value 3: Gain cannot be lower than 16."},
        {0xFFFFFFFFu, 0, 4095,
         L"Invalid value for argument Gain: Invalid value 4294967295: Gain must not exceed 4095."},
        {0x80000000u, 0x80000001u, 0xFFFFFFFEu,
         L"Invalid value for argument Gain: Invalid value 2147483648: Gain cannot be lower than 2147483649."},
        {0xFFFFFFFFu, 0, 0xFFFFFFFEu,
         L"Invalid value for argument Gain: Invalid value 4294967295: Gain must not exceed 4294967294."},
    };
    // Every integer row lies outside its range, so a row that does not throw fails through
    // ADD_FAILURE.
    for (const IntegerRow& row : integerRows) {
        SCOPED_TRACE(row.value);
        try {
            ControlValueRules::CheckIntegerRange(gain, row.value, row.minimum, row.maximum);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.GetMessage(), row.message);
            EXPECT_STREQ(error.GetArgumentName(), L"Gain");
        }
    }
    // Both bounds are inclusive: 16 and 4095 pass against 16..4095.
    EXPECT_NO_THROW(ControlValueRules::CheckIntegerRange(gain, 16, 16, 4095));
    EXPECT_NO_THROW(ControlValueRules::CheckIntegerRange(gain, 4095, 16, 4095));

    const String shutter(L"Shutter");
    struct FloatRow {
        float value;
        const wchar_t* message; // null: accepted
    };
    // Floats print with six decimals. NaN is reported against the maximum, even though it compares
    // false against both bounds. Negative infinity is reported against the minimum.
    const FloatRow rows[] = {
        {10.5f, L"Invalid value for argument Shutter: Invalid value 10.500000: Shutter must not exceed 10.000000."},
        {0.25f, L"Invalid value for argument Shutter: Invalid value 0.250000: Shutter cannot be lower than 0.500000."},
        {std::numeric_limits<float>::quiet_NaN(),
         L"Invalid value for argument Shutter: Invalid value nan: Shutter must not exceed 10.000000."},
        {-std::numeric_limits<float>::infinity(),
         L"Invalid value for argument Shutter: Invalid value -inf: Shutter cannot be lower than 0.500000."},
        {0.5f, nullptr},
        {10.0f, nullptr},
    };
    for (const FloatRow& row : rows) {
        SCOPED_TRACE(row.value);
        try {
            ControlValueRules::CheckFloatRange(shutter, row.value, 0.5f, 10.0f);
            EXPECT_EQ(row.message, nullptr);
        } catch (const ArgumentException& error) {
            // If an accepted value threw, ASSERT stops the row here, so the message is never
            // compared with null.
            ASSERT_NE(row.message, nullptr);
            EXPECT_STREQ(error.GetMessage(), row.message);
        }
    }
}

// The expected addresses are fixed values of the register map. Only the offset, mask and list-bit
// rules are traced here.
TEST(ControlValueRules, RegisterArithmetic)
{
    EXPECT_EQ(FeatureRegisters::AbsoluteBlockAddress(0x003C0240), 0xF0F00900u);
    EXPECT_EQ(FeatureRegisters::InquiryAddress(32), 0xF0F00580u);
    EXPECT_EQ(FeatureRegisters::ControlAddress(29), 0xF0F00874u);
    // Mask bits count from the top: index 0 is bit 63 and index 63 is bit 0. Index 64 lies outside
    // even an all-ones mask.
    EXPECT_TRUE(FeatureRegisters::IsPresentInMask(1ull << 63, 0));
    EXPECT_FALSE(FeatureRegisters::IsPresentInMask(1ull << 63, 1));
    EXPECT_TRUE(FeatureRegisters::IsPresentInMask(1, 63));
    EXPECT_FALSE(FeatureRegisters::IsPresentInMask(~0ull, 64));

    // Peripheral 13's block sits 13 block sizes past the area start, the same slot the name table
    // below calls Matrix.
    EXPECT_EQ(PeripheralRegisters::PeripheralAreaAddress(0x100) + 13 * PeripheralRegisters::kPeripheralBlockSize,
              0xF0F00A80u);
    EXPECT_EQ(PeripheralRegisters::ListAreaAddress(0x3C400000) + PeripheralRegisters::ListOffset(1, 8, 0x40),
              0xF2800040u);
    // Only the low five list bits and four bank bits count.
    EXPECT_EQ(PeripheralRegisters::ListOffset(33, 24, 0xFFFF), PeripheralRegisters::ListOffset(1, 8, 0xFFFF));
}

// 0x40000000 decodes to AbsoluteOnly, which counts as float. 0x3FFFFFFF has all of its low 30 bits
// set and still counts as absent.
TEST(ControlValueRules, PresenceAndTables)
{
    EXPECT_EQ(ControlPresence::FromInquiryWord(0x40000000u), ControlPresence(ControlPresence::AbsoluteOnly));
    EXPECT_TRUE(ControlPresence::FromInquiryWord(0x40000000u).IsFloat());
    EXPECT_FALSE(ControlPresence::FromInquiryWord(0x3FFFFFFFu).IsPresent());
    EXPECT_TRUE(ControlPresence(3u).IsPresent());
    try {
        // Ids run 0..3, so 4 throws. The argument name is empty, so only the message carries the
        // reason.
        ControlPresence(4u);
        FAIL();
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Invalid ControlPresence id.");
        EXPECT_STREQ(error.GetArgumentName(), L"");
    }

    // Luma's inquiry index 32 and entry 12's index 29 are the indices the address checks above
    // use. An unused entry such as 27 has an empty name and index 0xFF.
    EXPECT_STREQ(FeatureTable::Find(11).name, L"Luma");
    EXPECT_EQ(FeatureTable::Find(11).inquiryIndex, 32);
    EXPECT_EQ(FeatureTable::Find(12).inquiryIndex, 29);
    EXPECT_STREQ(FeatureTable::Find(27).name, L"");
    EXPECT_EQ(FeatureTable::Find(27).inquiryIndex, 0xFF);

    EXPECT_STREQ(PeripheralRegisters::PeripheralName(13), L"Matrix");
    EXPECT_STREQ(PeripheralRegisters::PeripheralName(9), L"");
    EXPECT_STREQ(PeripheralRegisters::ListName(2), L"UARTBuffers");
}
