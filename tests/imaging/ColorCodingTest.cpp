/*
 * Tests the colour coding value type. Each id from 0 to 18 maps to a display text, bytes per
 * pixel, channel count, colour and raw flags, and a plane count. Alias names share ids, and ids
 * past the table are refused with ArgumentException.
 */
#include "imaging/ColorCoding.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace CVynUSB3;

TEST(ColorCoding, TableOfEveryId)
{
    struct Row {
        uint32_t id;
        const wchar_t* text;
        float bytesPerPixel;
        uint32_t channels;
        bool color;
        bool raw;
    };
    // Bytes per pixel is a float; YUV 4:1:1 and both 12-bit codings take 1.5, so an odd-width row
    // ends on half a byte.
    const Row rows[] = {
        {0, L"Mono 8 bit", 1.0f, 1, false, false},
        {1, L"YUV 4:1:1", 1.5f, 4, true, false},
        {2, L"YUV 4:2:2", 2.0f, 4, true, false},
        {3, L"YUV 4:4:4", 3.0f, 4, true, false},
        {4, L"RGB 24 bit", 3.0f, 3, true, false},
        {5, L"Mono 16 bit", 2.0f, 1, false, false},
        {6, L"RGB 48 bit", 6.0f, 3, true, false},
        {7, L"Signed Mono 8 bit", 1.0f, 1, false, false},
        {8, L"Signed RGB 16 bit", 2.0f, 3, true, false},
        {9, L"Raw 8 bit", 1.0f, 1, false, true},
        {10, L"Raw 16 bit", 2.0f, 1, false, true},
        {11, L"Mono 12 bit", 1.5f, 1, false, false},
        {12, L"Raw 12 bit", 1.5f, 1, false, false},
        {13, L"Float 32 bit", 4.0f, 1, false, false},
        {14, L"BGR 24 bit", 3.0f, 3, true, false},
        {15, L"BGRA 32 bit", 4.0f, 4, true, false},
        {16, L"ARGB 32 bit", 4.0f, 4, true, false},
        {17, L"RGB 24 bit planar", 3.0f, 3, true, false},
        {18, L"", 0.0f, 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const ColorCoding coding(row.id);
        EXPECT_EQ(coding.GetId(), row.id);
        EXPECT_STREQ(coding.GetText(), row.text);
        EXPECT_EQ(coding.GetBytesPerPixel(), row.bytesPerPixel);
        EXPECT_EQ(coding.GetChannels(), row.channels);
        EXPECT_EQ(coding.IsColor(), row.color);
        // IsMonochromatic is the inverse of IsColor for every row.
        EXPECT_EQ(coding.IsMonochromatic(), !row.color);
        EXPECT_EQ(coding.IsRaw(), row.raw);
        // Only the planar RGB coding, id 17, has three planes.
        EXPECT_EQ(coding.GetPlanes(), row.id == 17 ? 3u : 1u);
    }
}

TEST(ColorCoding, AliasesNamesAndDefault)
{
    // Alias names compare equal to the codings they name.
    EXPECT_EQ(ColorCoding(ColorCoding::RGB8), ColorCoding(ColorCoding::RGB24));
    EXPECT_EQ(ColorCoding(ColorCoding::BGR8), ColorCoding(ColorCoding::BGR24));
    EXPECT_EQ(ColorCoding(ColorCoding::BGRA8), ColorCoding(ColorCoding::BGRA32));
    EXPECT_STREQ(ColorCoding(ColorCoding::RGB24Planar).GetName(), L"RGB24Planar");
    EXPECT_STREQ(ColorCoding(ColorCoding::Undefined).GetName(), L"Undefined");
    EXPECT_EQ(ColorCoding().GetId(), 0u);
    // Neither static helper throws for an id past the table: HalfBytesPerPixel answers 0 and
    // IsColorId answers false.
    EXPECT_EQ(ColorCoding::HalfBytesPerPixel(19), 0u);
    EXPECT_FALSE(ColorCoding::IsColorId(1000));
}

TEST(ColorCoding, IdsOutsideTheTableAreRefused)
{
    // The first id past the table, some larger ones, and the largest uint32_t value.
    for (uint32_t id : {19u, 20u, 255u, 0xFFFFFFFFu}) {
        try {
            ColorCoding coding(id);
            ADD_FAILURE() << "accepted id " << id;
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.GetMessage(), L"Invalid ColorCoding id.");
            EXPECT_STREQ(e.GetArgumentName(), L"");
        }
    }
}
