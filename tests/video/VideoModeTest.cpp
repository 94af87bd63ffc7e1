/*
 * Checks VideoMode and VideoModeDescriptor without a camera. VideoMode gives the size, colour
 * coding and text of fixed format/mode pairs, takes its coding from the caller for partial scan,
 * and rejects codings and numbers outside the tables. VideoModeDescriptor names a mode with its
 * largest size and copies its coding array.
 */
#include "core/Exception.h"
#include "video/VideoMode.h"
#include "video/VideoModeDescriptor.h"

#include <gtest/gtest.h>

namespace {

using namespace CVynUSB3;

// One fixed-table entry: the format and mode, and the size, coding and text they should yield.
struct FixedModeCase {
    uint8_t format;
    uint8_t mode;
    uint16_t width;
    uint16_t height;
    ColorCoding::Id coding;
    const wchar_t* description;
};

class FixedModeTable : public testing::TestWithParam<FixedModeCase> {};

TEST_P(FixedModeTable, GivesSizeCodingAndDescription)
{
    const FixedModeCase& c = GetParam();
    const VideoMode mode(c.format, c.mode);
    EXPECT_EQ(mode.GetImageSize()[0], c.width);
    EXPECT_EQ(mode.GetImageSize()[1], c.height);
    EXPECT_EQ(mode.GetColorCoding().GetId(), static_cast<uint32_t>(c.coding));
    EXPECT_STREQ(mode.GetColorCodingText().CStr(), c.description);
}

// Format 0 mode 7 and format 5 mode 3 have no fixed size: they report 0x0 with Mono 8 bit.
INSTANTIATE_TEST_SUITE_P(
    Formats, FixedModeTable,
    testing::Values(FixedModeCase{0, 0, 160, 120, ColorCoding::YUV444, L"Format 0 Mode 0 160x120 YUV 4:4:4"},
                    FixedModeCase{0, 5, 640, 480, ColorCoding::Mono8, L"Format 0 Mode 5 640x480 Mono 8 bit"},
                    FixedModeCase{0, 7, 0, 0, ColorCoding::Mono8, L"Format 0 Mode 7 0x0 Mono 8 bit"},
                    FixedModeCase{1, 4, 1024, 768, ColorCoding::RGB24, L"Format 1 Mode 4 1024x768 RGB 24 bit"},
                    FixedModeCase{1, 6, 800, 600, ColorCoding::Mono16, L"Format 1 Mode 6 800x600 Mono 16 bit"},
                    FixedModeCase{2, 2, 1280, 960, ColorCoding::Mono8, L"Format 2 Mode 2 1280x960 Mono 8 bit"},
                    FixedModeCase{2, 7, 1600, 1200, ColorCoding::Mono16, L"Format 2 Mode 7 1600x1200 Mono 16 bit"},
                    FixedModeCase{5, 3, 0, 0, ColorCoding::Mono8, L"Format 5 Mode 3 0x0 Mono 8 bit"}));

TEST(VideoMode, PartialScanTakesItsCodingAndHasNoFixedSize)
{
    // Format 7 is partial scan, which uses the coding passed in and has no fixed size.
    const VideoMode mode(7, 3, ColorCoding(ColorCoding::Raw16));
    EXPECT_STREQ(mode.GetColorCodingText().CStr(), L"PartialScan Mode 3 Raw 16 bit");
    EXPECT_EQ(mode.GetImageSize()[0], 0);
    EXPECT_EQ(mode.GetImageSize()[1], 0);
    // An Undefined coding adds no coding name, which leaves a trailing space in the text.
    EXPECT_STREQ(VideoMode(7, 0, ColorCoding(ColorCoding::Undefined)).GetColorCodingText().CStr(),
                 L"PartialScan Mode 0 ");
}

TEST(VideoMode, RefusesWhatNoFormatHolds)
{
    try {
        // Partial scan without a coding throws.
        VideoMode(7, 0);
        ADD_FAILURE();
    } catch (const VideoModeException& error) {
        EXPECT_STREQ(error.GetMessage(), L"You must specify a color code.");
    }
    try {
        // A coding the table does not list for format 1 mode 2 is rejected.
        VideoMode(1, 2, ColorCoding(ColorCoding::RGB24));
        ADD_FAILURE();
    } catch (const VideoModeException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Invalid color codeing for format 1 mode 2.");
    }
    try {
        // Formats above 7 and modes above 7 are out of range, and the exception names which
        // argument is wrong.
        VideoMode(8, 0);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"format");
    }
    try {
        VideoMode(0, 8, ColorCoding(ColorCoding::Mono8));
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"mode");
    }
}

TEST(VideoModeDescriptor, NamesModeAndLargestSize)
{
    const VideoModeDescriptor descriptor(2, Array<ColorCoding>{ColorCoding(ColorCoding::Mono8)}, 2048, 1088);
    EXPECT_STREQ(descriptor.ToString().CStr(), L"Mode 2 (2048 x 1088)");
    const VideoModeDescriptor copy = descriptor;
    EXPECT_EQ(copy.GetColorCodingArray().Count(), 1u);
    // A copy gets its own coding array storage, not a pointer to the original's.
    EXPECT_NE(copy.GetColorCodingArray().Data(), descriptor.GetColorCodingArray().Data());
    // A default-built descriptor reads as mode 0 with size 0 x 0.
    EXPECT_STREQ(VideoModeDescriptor().ToString().CStr(), L"Mode 0 (0 x 0)");
}

} // namespace
