/*
 * Checks UnitInfo, which turns a unit code and a float factor into display text and a multiplier.
 * The code can also be given as its parts: binary flag, signed exponent and type. Each row builds
 * the unit both ways, through the local Code helper and through the parts constructor, so the two
 * constructors must decode alike. Further cases cover stray high bits, exponents and types the
 * tables reject, the default unit and copies.
 */
#include "controls/UnitInfo.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace CVynUSB3;

namespace {

// Binary flag, exponent and type as the code's bit fields.
uint32_t Code(bool binary, int8_t exponent, uint32_t type)
{
    // Packs the parts the way the decoder reads them: the exponent as its two's-complement low
    // byte, the type from bit 8 up, and the flag at bit 12. For example Code(true, 10, 1) is
    // 0x1000 | 0x100 | 0x0A = 0x110A.
    return (binary ? 1u << 12 : 0u) | type << 8 | static_cast<uint8_t>(exponent);
}

} // namespace

TEST(UnitInfo, DisplayTextsAndMultipliers)
{
    struct Row {
        bool binary;
        int8_t exponent;
        uint32_t type;
        float factor;
        const wchar_t* display;
        double multiplier;
    };
    // The expectations split the exponent into a prefix and a leftover power of the base: decimal
    // -5 shows as 10 us, and binary 23 as 2^3 = 8 times Mi. A factor other than 1 prints with
    // three decimals before the unit, and the multiplier is factor times base to the exponent, as
    // 0.5 * 1e-9 in the last row.
    const Row rows[] = {
        {true, 10, 1, 1.0f, L"1 KiB", 1024.0},
        {false, -6, 3, 1.0f, L"1 us", 1e-6},
        {false, -5, 3, 1.0f, L"10 us", 1e-5},
        {false, -4, 3, 1.0f, L"100 us", 1e-4},
        {false, -3, 3, 1.0f, L"1 ms", 1e-3},
        {false, -1, 3, 1.0f, L"100 ms", 0.1},
        {false, 4, 4, 1.0f, L"10 kHz", 1e4},
        {false, 0, 0, 1.0f, L"1", 1.0},
        {false, 0, 3, 2.5f, L"2.500 * 1 s", 2.5},
        {true, 10, 0, 1.0f, L"1 Ki", 1024.0},
        {true, 0, 2, 1.0f, L"1 b", 1.0},
        {true, 23, 1, 1.0f, L"8 MiB", 8388608.0},
        {false, 2, 6, 1.0f, L"100 Px", 100.0},
        {false, 0, 5, 1.0f, L"1 \u00B0C", 1.0},
        {false, -24, 3, 1.0f, L"1 ys", 1e-24},
        {false, 26, 4, 1.0f, L"100 YHz", 1e26},
        {false, -9, 3, 0.5f, L"0.500 * 1 ns", 0.5e-9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.binary << " " << int(row.exponent) << " " << row.type);
        const UnitInfo fromParts(row.binary, row.exponent, row.type, row.factor);
        const UnitInfo fromCode(Code(row.binary, row.exponent, row.type), row.factor);
        // Both objects go through one set of checks, so any difference between the code path and
        // the parts path fails on the same traced row.
        for (const UnitInfo* unit : {&fromParts, &fromCode}) {
            EXPECT_EQ(unit->ToString().ToStd(), row.display);
            EXPECT_DOUBLE_EQ(unit->GetMultiplier(), row.multiplier);
            EXPECT_EQ(unit->GetBase(), row.binary ? 2 : 10);
            EXPECT_EQ(unit->GetExponent(), row.exponent);
            EXPECT_EQ(unit->GetFactor(), row.factor);
        }
    }
}

TEST(UnitInfo, CodeBitsOutsideTheUnitAreIgnoredAndTheExponentIsSigned)
{
    // Read back through Code: low byte 0xFA is -6 as a signed byte, bits 8 to 11 are zero for type
    // 0, and bit 12 is clear for decimal. The set bits from 13 up must change nothing.
    const UnitInfo unit(0xFF00E0FAu); // exponent -6, type 0, decimal, high bits set
    EXPECT_EQ(unit.GetExponent(), -6);
    EXPECT_EQ(unit.ToString().ToStd(), L"1 u");
    // 0x0300 decodes to type 3, whose symbol is s.
    EXPECT_EQ(UnitInfo(0x0300u).GetUnit().ToStd(), L"s");
}

TEST(UnitInfo, RefusesTypesAndDimensionsOutsideTheTables)
{
    struct Row {
        bool binary;
        int8_t exponent;
        uint32_t type;
        const wchar_t* message;
    };
    // Types 7 and 15 lie past the unit table. Judging by the rows that pass, decimal exponents -24
    // to 26 map to prefix indexes 0 to 16, and binary ones step by 10 from 0. The two extreme
    // signed-byte exponents must be refused too.
    const Row rows[] = {
        {false, 0, 7, L"Unsupported unit type."},
        {true, 0, 15, L"Unsupported unit type."},
        {false, 27, 3, L"Unsupported unit dimension."},  // prefix index 17
        {false, -25, 3, L"Unsupported unit dimension."}, // prefix index -1
        {true, 90, 1, L"Unsupported unit dimension."},   // prefix index 9
        {true, -1, 1, L"Unsupported unit dimension."},   // prefix index -1
        {false, -128, 0, L"Unsupported unit dimension."},
        {true, 127, 0, L"Unsupported unit dimension."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.binary << " " << int(row.exponent) << " " << row.type);
        for (int form = 0; form < 2; ++form) {
            try {
                if (form == 0)
                    UnitInfo(row.binary, row.exponent, row.type);
                else
                    UnitInfo(Code(row.binary, row.exponent, row.type & 0xF));
                ADD_FAILURE() << "no error";
            } catch (const InvalidOperationException& error) {
                EXPECT_STREQ(error.GetMessage(), row.message);
            }
        }
    }
}

TEST(UnitInfo, DefaultIsNoUnitAndCopiesKeepEveryField)
{
    const UnitInfo none;
    EXPECT_EQ(none.ToString().ToStd(), L"1");
    EXPECT_EQ(none.GetBase(), 10);
    EXPECT_TRUE(none.GetUnit().IsEmpty());

    UnitInfo copy;
    // Assignment from a temporary followed by copy construction must carry the factor and the
    // type; the multiplier 1.5 * 1e-3 shows the factor survived both.
    copy = UnitInfo(false, -3, 3, 1.5f);
    const UnitInfo second(copy);
    EXPECT_EQ(second.ToString().ToStd(), L"1.500 * 1 ms");
    EXPECT_DOUBLE_EQ(second.GetMultiplier(), 1.5e-3);
    EXPECT_EQ(second.GetUnit().ToStd(), L"s");
}
