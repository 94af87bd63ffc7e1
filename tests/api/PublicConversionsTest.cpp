/*
 * Tests the conversions between the library's internal values and the facade's public ones by
 * calling the Detail functions on hand-made inputs. Flat arrays become row-major matrices, and
 * only 3 x 3 matrices convert back. A unit is copied with its Multiplier and Factor names crossed.
 * Empty internal arrays and buffers become empty vectors or empty optionals, or an
 * InvalidOperationException where a buffer must be present.
 */
#include "api/PublicConversions.h"

#include "VynUSB3/Exceptions.h"
#include "controls/UnitInfo.h"

#include <gtest/gtest.h>

namespace VynTest {
namespace {

using VynUSB3::Detail::As;

// Makes an internal Array with the list's length and copies the values into it in order.
CVynUSB3::Array<float> Floats(std::initializer_list<float> values)
{
    CVynUSB3::Array<float> array(values.size());
    std::copy(values.begin(), values.end(), array.begin());
    return array;
}

TEST(PublicConversions, MatricesGoOutRowByRowAndOnlyThreeByThreeComeIn)
{
    // Six values in rows of 3 give 2 rows, and entry (1, 0) is the fourth value, 4.
    const VynUSB3::Matrix<float> out = VynUSB3::Detail::MatrixOut(Floats({1, 2, 3, 4, 5, 6}), 3);
    EXPECT_EQ(out.Rows, 2u);
    EXPECT_EQ(out.Columns, 3u);
    EXPECT_EQ(out.At(1, 0), 4.0f);
    EXPECT_TRUE(VynUSB3::Detail::MatrixOut(CVynUSB3::Array<float>(), 3).Empty());
    try {
        // Four values do not fill whole rows of 3, and the refusal is the internal library's
        // exception type, not the public one.
        VynUSB3::Detail::MatrixOut(Floats({1, 2, 3, 4}), 3);
        ADD_FAILURE() << "4 values in rows of 3";
    } catch (const CVynUSB3::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "Array size must be a multiple of width.");
    }

    VynUSB3::Matrix<float> in{3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 2}};
    const CVynUSB3::Array<float> values = VynUSB3::Detail::Matrix3x3In(in);
    ASSERT_EQ(values.Count(), 9u);
    // Index 8 is row 2, column 2 of the row-major copy, the one entry set to 2.
    EXPECT_EQ(values[8], 2.0f);
    // A 2 x 3 matrix, a 3 x 3 matrix holding only two values, and an empty matrix are each refused
    // with the same message and the parameter name "matrix".
    for (const VynUSB3::Matrix<float>& wrong :
         {VynUSB3::Matrix<float>{2, 3, {1, 2, 3, 4, 5, 6}}, VynUSB3::Matrix<float>{3, 3, {1, 2}},
          VynUSB3::Matrix<float>{}}) {
        try {
            VynUSB3::Detail::Matrix3x3In(wrong);
            ADD_FAILURE() << wrong.Rows << " x " << wrong.Columns << " accepted";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_STREQ(error.what(), "Matrix must be a 3 x 3 array.");
            EXPECT_EQ(error.ParamName(), "matrix");
        }
    }
}

// The public copy keeps the interface's names: Multiplier is the unit's
// own scale, Factor the whole one.
TEST(PublicConversions, AUnitIsCopiedWithTheInterfacesNames)
{
    const CVynUSB3::UnitInfo unit(false, -3, 1, 2.5f);
    const VynUSB3::UnitInfo copy = VynUSB3::Detail::Out(As<VynUSB3::UnitInfo>{}, unit);
    EXPECT_EQ(copy.Base, unit.GetBase());
    EXPECT_EQ(copy.Exponent, unit.GetExponent());
    // The names cross over: the public Multiplier holds the internal GetFactor, and the public
    // Factor holds the internal GetMultiplier.
    EXPECT_EQ(copy.Multiplier, unit.GetFactor());
    EXPECT_EQ(copy.Factor, unit.GetMultiplier());
    EXPECT_EQ(copy.Unit, unit.GetUnit().ToUtf8());
    EXPECT_EQ(copy.ToString(), unit.ToString().ToUtf8());
}

TEST(PublicConversions, EmptyInternalArraysAreEmptyVectors)
{
    const std::vector<std::string> texts = VynUSB3::Detail::Out(As<std::vector<std::string>>{}, CVynUSB3::Array<CVynUSB3::String>());
    EXPECT_TRUE(texts.empty());
    // An empty buffer becomes an empty optional where the result may be absent, and an
    // InvalidOperationException where a buffer is required.
    EXPECT_FALSE(VynUSB3::Detail::Out(As<std::optional<VynUSB3::BufferPtr>>{}, CVynUSB3::BufferPtr()).has_value());
    EXPECT_THROW(VynUSB3::Detail::Out(As<VynUSB3::BufferPtr>{}, CVynUSB3::BufferPtr()), VynUSB3::InvalidOperationException);
}

} // namespace
} // namespace VynTest
