/*
 * Pins down ImageDescriptor's layout arithmetic: the defaults, and the stride, row padding, body
 * and header sizes that Init derives for each coding and format. It checks that sizes which
 * overflow 64 bits are refused. It also checks how Bitmap::GetOutputDescriptor picks the output
 * coding, copies fixed bitmap settings and swaps width and height for quarter turns. Make is a
 * thin Init wrapper for tests that need only a ready descriptor.
 */
#include "imaging/ImageDescriptor.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace CVynUSB3;

namespace {

ImageDescriptor Make(uint64_t width, uint64_t height, ColorCoding coding, ImageFormat format)
{
    ImageDescriptor d;
    d.Init(width, height, coding, format);
    return d;
}

} // namespace

TEST(ImageDescriptor, DefaultLayout)
{
    const ImageDescriptor d;
    EXPECT_TRUE(d.AutoBitmapColorCoding);
    EXPECT_EQ(d.BitmapColorCoding, ColorCoding(ColorCoding::BGR24));
    EXPECT_EQ(d.BitmapLineOrder, LineOrder::TopToBottom);
    EXPECT_EQ(d.Format, ImageFormat::Raw);
    EXPECT_EQ(d.ColorCoding, ColorCoding(ColorCoding::Raw8));
    // The sum is zero only if every size field is zero.
    EXPECT_EQ(d.Width + d.Height + d.Stride + d.RowPadding + d.BodySize + d.HeaderSize + d.TotalSize, 0u);
}

TEST(ImageDescriptor, StridePaddingBodyAndHeader)
{
    struct Case {
        uint64_t width, height;
        ColorCoding::Id coding;
        ImageFormat format;
        uint64_t stride, padding, body, header;
    };
    // Worked rows: Mono 8 at width 5 pads its 5 bytes to the 4-byte boundary 8 for Bitmap, and BGR
    // 24 pads 15 bytes to 16. Planar RGB for Bitmap has stride 8 per plane and a body of 8 * 2 * 3
    // = 48. TIFF rows such as 3 * 3 = 9 bytes stay unpadded. Mono 12 packs 4 pixels into 6 bytes.
    // An undefined coding has no body yet still gets the 1078-byte header.
    const Case cases[] = {
        {5, 1, ColorCoding::Mono8, ImageFormat::Bitmap, 8, 3, 8, 1078},
        {5, 1, ColorCoding::BGR24, ImageFormat::Bitmap, 16, 1, 16, 54},
        {5, 2, ColorCoding::RGB24Planar, ImageFormat::Bitmap, 8, 0, 48, 54},
        {5, 2, ColorCoding::RGB24Planar, ImageFormat::Raw, 5, 0, 30, 0},
        {5, 3, ColorCoding::YUV411, ImageFormat::Raw, 7, 0, 21, 0},
        {5, 1, ColorCoding::YUV411, ImageFormat::Bitmap, 8, 1, 8, 54},
        {4, 2, ColorCoding::Mono12, ImageFormat::Raw, 6, 0, 12, 0},
        {3, 2, ColorCoding::Mono16, ImageFormat::Tiff, 6, 0, 12, 146},
        {3, 2, ColorCoding::RGB24, ImageFormat::Tiff, 9, 0, 18, 152},
        {7, 3, ColorCoding::BGRA32, ImageFormat::Bitmap, 28, 0, 84, 54},
        {640, 480, ColorCoding::YUV422, ImageFormat::Raw, 1280, 0, 614400, 0},
        {9, 9, ColorCoding::Undefined, ImageFormat::Bitmap, 0, 0, 0, 1078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " coding " << c.coding << " format "
                                        << static_cast<int>(c.format));
        ImageDescriptor d;
        // Cleared before Init, so the next check can see Init set it again.
        d.AutoBitmapColorCoding = false;
        d.Init(c.width, c.height, c.coding, c.format);
        EXPECT_TRUE(d.AutoBitmapColorCoding) << "Init resets the bitmap settings";
        EXPECT_EQ(d.Width, c.width);
        EXPECT_EQ(d.Height, c.height);
        EXPECT_EQ(d.ColorCoding, ColorCoding(c.coding));
        EXPECT_EQ(d.Format, c.format);
        EXPECT_EQ(d.Stride, c.stride);
        EXPECT_EQ(d.RowPadding, c.padding);
        EXPECT_EQ(d.BodySize, c.body);
        EXPECT_EQ(d.HeaderSize, c.header);
        EXPECT_EQ(d.TotalSize, c.header + c.body);
    }
}

TEST(ImageDescriptor, SizesBeyondSixtyFourBitsAreRefused)
{
    ImageDescriptor d;
    // 2^62 pixels of 4 bytes is 2^64 bytes, and so is 2^32 by 2^32 one-byte pixels: both are one
    // past the 64-bit range.
    EXPECT_THROW(d.Init(uint64_t{1} << 62, 1, ColorCoding::BGRA32, ImageFormat::Raw), ArgumentOutOfRangeException);
    EXPECT_THROW(d.Init(uint64_t{1} << 32, uint64_t{1} << 32, ColorCoding::Mono8, ImageFormat::Raw),
                 ArgumentOutOfRangeException);
}

TEST(OutputDescriptor, CodingChosenPerFormat)
{
    struct Case {
        ColorCoding::Id source;
        ImageFormat format;
        ColorCoding::Id expected;
        uint64_t header;
    };
    // With the automatic coding, colour sources become BGR 24 for Bitmap and RGB 24 for TIFF.
    // 16-bit grey stays 16-bit only in TIFF, and Mono 12 drops to Mono 8 in both. The Raw format
    // keeps the source coding and has no header.
    const Case cases[] = {
        {ColorCoding::YUV422, ImageFormat::Bitmap, ColorCoding::BGR24, 54},
        {ColorCoding::RGB24, ImageFormat::Bitmap, ColorCoding::BGR24, 54},
        {ColorCoding::Raw16, ImageFormat::Bitmap, ColorCoding::Mono8, 1078},
        {ColorCoding::Mono12, ImageFormat::Bitmap, ColorCoding::Mono8, 1078},
        {ColorCoding::Raw16, ImageFormat::Tiff, ColorCoding::Mono16, 146},
        {ColorCoding::Mono16, ImageFormat::Tiff, ColorCoding::Mono16, 146},
        {ColorCoding::YUV422, ImageFormat::Tiff, ColorCoding::RGB24, 152},
        {ColorCoding::Mono12, ImageFormat::Tiff, ColorCoding::Mono8, 146},
        {ColorCoding::Raw8, ImageFormat::Tiff, ColorCoding::Mono8, 146},
        {ColorCoding::YUV422, ImageFormat::Raw, ColorCoding::YUV422, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " format " << static_cast<int>(c.format));
        const ImageDescriptor source = Make(8, 2, c.source, ImageFormat::Raw);
        const ImageDescriptor out = Bitmap::GetOutputDescriptor(source, RotateMode::None, c.format);
        EXPECT_EQ(out.ColorCoding, ColorCoding(c.expected));
        EXPECT_EQ(out.HeaderSize, c.header);
        EXPECT_EQ(out.Format, c.format);
    }
}

TEST(OutputDescriptor, FixedBitmapCodingAndSettingsAreCopied)
{
    ImageDescriptor source = Make(5, 3, ColorCoding::Mono8, ImageFormat::Raw);
    source.AutoBitmapColorCoding = false;
    source.BitmapColorCoding = ColorCoding::BGRA32;
    source.BitmapLineOrder = LineOrder::BottomToTop;
    // The fixed BGRA 32 coding wins over the Mono 8 source: 5 pixels * 4 bytes give stride 20, and
    // the settings themselves carry over to the output.
    const ImageDescriptor out = Bitmap::GetOutputDescriptor(source, RotateMode::None, ImageFormat::Bitmap);
    EXPECT_EQ(out.ColorCoding, ColorCoding(ColorCoding::BGRA32));
    EXPECT_EQ(out.HeaderSize, 54u);
    EXPECT_EQ(out.Stride, 20u);
    EXPECT_FALSE(out.AutoBitmapColorCoding);
    EXPECT_EQ(out.BitmapColorCoding, ColorCoding(ColorCoding::BGRA32));
    EXPECT_EQ(out.BitmapLineOrder, LineOrder::BottomToTop);
}

TEST(OutputDescriptor, QuarterTurnsSwapTheSize)
{
    const ImageDescriptor source = Make(640, 480, ColorCoding::Mono8, ImageFormat::Raw);
    for (RotateMode rotate : {RotateMode::None, RotateMode::R90, RotateMode::R180, RotateMode::R270}) {
        const ImageDescriptor out = Bitmap::GetOutputDescriptor(source, rotate, ImageFormat::Bitmap);
        // Only R90 and R270 swap width and height; R180 keeps 640 x 480.
        const bool swapped = rotate == RotateMode::R90 || rotate == RotateMode::R270;
        EXPECT_EQ(out.Width, swapped ? 480u : 640u);
        EXPECT_EQ(out.Height, swapped ? 640u : 480u);
        // Mono 8 for Bitmap at these widths, both multiples of 4, needs no padding, so the body is
        // width times height.
        EXPECT_EQ(out.BodySize, out.Width * out.Height);
    }
}

TEST(ImageTexts, FormatFlipAndRotate)
{
    EXPECT_STREQ(ToText(ImageFormat::Raw), L"Raw");
    EXPECT_STREQ(ToText(ImageFormat::Bitmap), L"Bitmap");
    EXPECT_STREQ(ToText(ImageFormat::Tiff), L"Tiff");
    EXPECT_STREQ(ToText(FlipMode::Vertical), L"Vertical");
    EXPECT_STREQ(ToText(RotateMode::R270), L"R270");
    // A value outside the enumeration gives an empty text rather than an error.
    EXPECT_STREQ(ToText(static_cast<FlipMode>(4)), L"");
}
