/*
 * Checks ToEnumId for every public enum kind. Only the id's low byte is kept, and it must be below
 * the kind's count. A refusal is an ArgumentException with a fixed message and an empty argument
 * name.
 */
#include "core/Exception.h"
#include "video/PublicEnumId.h"

#include <gtest/gtest.h>

namespace {

using namespace CVynUSB3;

TEST(PublicEnumId, KeepsTheLowByteAndRefusesAnIdAtOrAboveTheCount)
{
    struct Case {
        PublicEnum kind;
        uint32_t count;
        const wchar_t* refusal;
    };
    const Case cases[] = {
        {PublicEnum::BinningMode, 2, L"Invalid BinningMode id."},
        {PublicEnum::ColorCoding, 19, L"Invalid ColorCoding id."},
        {PublicEnum::ExposureMode, 3, L"Invalid ExposureMode id."},
        {PublicEnum::PolarizedOutput, 14, L"Invalid PolarizedOutput id."},
        {PublicEnum::ChunkDataField, 12, L"Invalid ChunkDataField id."},
        {PublicEnum::BinningProperty, 1, L"Invalid BinningMode id."},
        {PublicEnum::FlipMode, 4, L"Invalid FlipMode id."},
        {PublicEnum::RotateMode, 4, L"Invalid RotateMode id."},
        {PublicEnum::LineOrder, 2, L"Invalid LineOrder id."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The highest valid id, count - 1, is returned unchanged.
        EXPECT_EQ(ToEnumId(c.kind, c.count - 1), c.count - 1);
        // Only the low byte counts: 256 + id is the id.
        EXPECT_EQ(ToEnumId(c.kind, 0x100 + c.count - 1), c.count - 1);
        // Three ids are refused: the count itself, 0xFF, and 0x100 + count, whose low byte equals
        // the count.
        for (uint32_t refused : {c.count, 0xFFu, 0x100u + c.count}) {
            try {
                ToEnumId(c.kind, refused);
                ADD_FAILURE() << "accepted " << refused;
            } catch (const ArgumentException& error) {
                EXPECT_STREQ(error.GetMessage(), c.refusal);
                EXPECT_STREQ(error.GetArgumentName(), L"");
            }
        }
    }
}

} // namespace
