/*
 * Checks the BMP and TIFF header builders byte by byte against hand-worked values for 640 x 480
 * images. Also checks the messages they raise for short destinations, oversized palettes and
 * images too large for the 32-bit header fields. Describe builds a descriptor with a chosen line
 * order. ToVector copies a built header into a std::vector, so that the FileCheck readers U16 and
 * U32 can pick little-endian fields out of it. MessageOf turns a thrown exception into its text.
 */
#include "core/Exception.h"
#include "imaging/BmpHeader.h"
#include "imaging/FileCheck.h"
#include "imaging/TiffHeader.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CVynUSB3;
using FileCheck::U16;
using FileCheck::U32;

namespace {

ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding, ImageFormat format,
                         LineOrder order = LineOrder::TopToBottom)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, format);
    descriptor.BitmapLineOrder = order;
    return descriptor;
}

std::vector<uint8_t> ToVector(const Array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

using VynTestSupport::MessageOf;

} // namespace

TEST(BmpHeader, Mono8TopRowFirstIsTheExactHeaderWithGreyPalette)
{
    const auto header = ToVector(BuildBmpHeader(Describe(640, 480, ColorCoding::Mono8, ImageFormat::Bitmap)));
    // 54 bytes of file and info header, plus a palette of 256 four-byte entries: 54 + 1024 = 1078.
    ASSERT_EQ(header.size(), 1078u);
    const std::vector<uint8_t> expected{
        'B',  'M',  0x36, 0xB4, 0x04, 0x00, // file size 308278
        0,    0,    0,    0,                // reserved
        0x36, 0x04, 0x00, 0x00,             // pixel data at 1078
        40,   0,    0,    0,                // info header size
        0x80, 0x02, 0x00, 0x00,             // width 640
        0x20, 0xFE, 0xFF, 0xFF,             // height -480: top row first
        1,    0,    8,    0,                // planes, bits per pixel
        0,    0,    0,    0,                // no compression
        0x00, 0xB0, 0x04, 0x00,             // image size 307200
        0,    0,    0,    0,    0, 0, 0, 0, // resolutions
        0x00, 0x01, 0x00, 0x00,             // 256 colours used
        0,    0,    0,    0,                // important colours
    };
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 54), expected);
    // Each grey entry repeats i in its three colour bytes with 0xFF on top; entry 127 reads
    // 0xFF7F7F7F.
    for (uint32_t i : {0u, 1u, 127u, 255u})
        EXPECT_EQ(U32(header, 54 + 4 * i), i | i << 8 | i << 16 | 0xFF000000u) << "palette entry " << i;
}

TEST(BmpHeader, FieldsFollowCodingAndLineOrder)
{
    struct Case {
        const char* name;
        ColorCoding coding;
        LineOrder order;
        uint32_t fileSize, pixelOffset, height, planes, bitsPerPixel, imageSize, coloursUsed;
    };
    // BMP height is signed: positive 480 means bottom row first, and -480, read as unsigned 32
    // bits, means top row first.
    const uint32_t up = 480;
    const uint32_t down = static_cast<uint32_t>(-480);
    // Worked values: BGR 24 rows are 640 * 3 = 1920 bytes, already a multiple of 4, so the image
    // is 921600 bytes and the file 921654. Mono 16 rows are 1280 bytes, 614400 in all, after a
    // 1078-byte header with palette, giving 615478.
    const std::vector<Case> cases{
        {"BGR 24 bottom row first", ColorCoding::BGR24, LineOrder::BottomToTop, 921654, 54, up, 1, 24, 921600, 0},
        {"RGB 24 planar", ColorCoding::RGB24Planar, LineOrder::TopToBottom, 921654, 54, down, 3, 8, 921600, 0},
        {"Mono 16 keeps the grey palette", ColorCoding::Mono16, LineOrder::TopToBottom, 615478, 1078, down, 1, 16,
         614400, 256},
        {"BGRA 32", ColorCoding::BGRA32, LineOrder::BottomToTop, 1228854, 54, up, 1, 32, 1228800, 0},
        {"ARGB 32", ColorCoding::ARGB32, LineOrder::TopToBottom, 1228854, 54, down, 1, 32, 1228800, 0},
    };
    for (const Case& c : cases) {
        const ImageDescriptor descriptor = Describe(640, 480, c.coding, ImageFormat::Bitmap, c.order);
        const auto header = ToVector(BuildBmpHeader(descriptor));
        ASSERT_EQ(header.size(), descriptor.HeaderSize) << c.name;
        EXPECT_EQ(U32(header, 2), c.fileSize) << c.name;
        // The file size field must also agree with the descriptor's own TotalSize, not only with
        // the hand-worked number.
        EXPECT_EQ(U32(header, 2), descriptor.TotalSize) << c.name;
        EXPECT_EQ(U32(header, 10), c.pixelOffset) << c.name;
        EXPECT_EQ(U32(header, 18), 640u) << c.name;
        EXPECT_EQ(U32(header, 22), c.height) << c.name;
        EXPECT_EQ(U16(header, 26), c.planes) << c.name;
        EXPECT_EQ(U16(header, 28), c.bitsPerPixel) << c.name;
        EXPECT_EQ(U32(header, 34), c.imageSize) << c.name;
        EXPECT_EQ(U32(header, 46), c.coloursUsed) << c.name;
    }
}

TEST(BmpHeader, GivenPaletteAppliesToMonochromeOutputOnly)
{
    Array<uint32_t> falseColour = MakeGreyPalette();
    falseColour[0] = 0xFF0000FFu;   // blue
    falseColour[255] = 0xFF00FFFFu; // yellow

    // Monochrome output carries the given palette.
    const ImageDescriptor mono = Describe(640, 480, ColorCoding::Mono8, ImageFormat::Bitmap);
    const auto monoHeader = ToVector(BuildBmpHeader(mono, &falseColour));
    ASSERT_EQ(monoHeader.size(), 1078u);
    EXPECT_EQ(U32(monoHeader, 54), 0xFF0000FFu);
    EXPECT_EQ(U32(monoHeader, 54 + 4 * 255), 0xFF00FFFFu);

    // Colour output ignores it: the header stays the 54 bytes its descriptor says.
    const ImageDescriptor colour = Describe(640, 480, ColorCoding::BGR24, ImageFormat::Bitmap);
    const auto colourHeader = ToVector(BuildBmpHeader(colour, &falseColour));
    ASSERT_EQ(colourHeader.size(), colour.HeaderSize);
    EXPECT_EQ(U32(colourHeader, 10), 54u);
    EXPECT_EQ(U32(colourHeader, 46), 0u);
    EXPECT_EQ(BmpHeaderSizeFor(colour, &falseColour), 54u);

    // A shorter palette makes a shorter header, and the file says so.
    Array<uint32_t> sixteen(16);
    const auto short16 = ToVector(BuildBmpHeader(mono, &sixteen));
    // 16 entries of 4 bytes follow the 54 header bytes: 54 + 64 = 118, and the file size adds the
    // 307200 pixel bytes.
    EXPECT_EQ(short16.size(), BmpHeaderSize(size_t{16}));
    EXPECT_EQ(U32(short16, 10), 118u);
    EXPECT_EQ(U32(short16, 2), 118u + 307200);
    EXPECT_EQ(U32(short16, 46), 16u);

    // One entry past the 256 that an 8-bit palette can index is refused.
    Array<uint32_t> tooMany(257);
    EXPECT_EQ(MessageOf([&] { BuildBmpHeader(mono, &tooMany); }),
              L"Invalid value for argument palette: a BMP palette holds at most 256 entries.");
}

TEST(BmpHeader, SizesAndRefusals)
{
    EXPECT_EQ(BmpHeaderSize(true), 1078u);
    EXPECT_EQ(BmpHeaderSize(false), 54u);
    // Given a count, BmpHeaderSize sizes the palette from it: 54 + 3 * 4 = 66.
    EXPECT_EQ(BmpHeaderSize(size_t{3}), 66u);

    const ImageDescriptor mono = Describe(640, 480, ColorCoding::Mono8, ImageFormat::Bitmap);
    std::vector<uint8_t> small(1077);
    EXPECT_EQ(MessageOf([&] { WriteBmpHeader(small, mono); }), L"Destination size insufficient.");

    // Sizes that the 32-bit fields cannot hold are refused, not wrapped.
    const ImageDescriptor tooWide = Describe(uint64_t{1} << 31, 1, ColorCoding::Mono8, ImageFormat::Bitmap);
    // 65536 * 65536 one-byte pixels is 2^32 bytes, one more than the 32-bit image size field
    // holds. A width of 2^31 is beyond the largest positive signed 32-bit value.
    const ImageDescriptor tooBig = Describe(65536, 65536, ColorCoding::Mono8, ImageFormat::Bitmap);
    for (const ImageDescriptor& descriptor : {tooWide, tooBig})
        EXPECT_EQ(MessageOf([&] { BuildBmpHeader(descriptor); }),
                  L"Invalid value for argument descriptor: Argument descriptor out of range: the image is too "
                  L"large for a BMP file.");
}

TEST(TiffHeader, DirectoryEntriesInOrderWithTheirValues)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    struct Case {
        const char* name;
        ColorCoding source;
        size_t headerSize;
        std::vector<Entry> entries;
    };
    // Each directory entry is 12 bytes: tag, type (3 for a 16-bit SHORT, 4 for a 32-bit LONG),
    // count and value. Eleven entries start at offset 10 and end at 142. The 4-byte next-directory
    // offset there brings the header to 146. Three-sample colour adds three 16-bit bits-per-sample
    // values at 146, 148 and 150, so tag 258 points at 146 and the header is 152.
    const std::vector<Case> cases{
        {"Raw 16 bit source",
         ColorCoding::Raw16,
         146,
         {{254, 4, 1, 0}, {256, 4, 1, 640}, {257, 4, 1, 480}, {258, 3, 1, 16}, {259, 3, 1, 1}, {262, 3, 1, 1},
          {273, 4, 1, 146}, {277, 3, 1, 1}, {278, 4, 1, 480}, {279, 4, 1, 614400}, {284, 3, 1, 1}}},
        {"Mono 8 bit source",
         ColorCoding::Mono8,
         146,
         {{254, 4, 1, 0}, {256, 4, 1, 640}, {257, 4, 1, 480}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
          {273, 4, 1, 146}, {277, 3, 1, 1}, {278, 4, 1, 480}, {279, 4, 1, 307200}, {284, 3, 1, 1}}},
        {"YUV 4:2:2 source",
         ColorCoding::YUV422,
         152,
         {{254, 4, 1, 0}, {256, 4, 1, 640}, {257, 4, 1, 480}, {258, 3, 3, 146}, {259, 3, 1, 1}, {262, 3, 1, 2},
          {273, 4, 1, 152}, {277, 3, 1, 3}, {278, 4, 1, 480}, {279, 4, 1, 921600}, {284, 3, 1, 1}}},
    };
    for (const Case& c : cases) {
        ImageDescriptor source;
        source.Init(640, 480, c.source, ImageFormat::Raw);
        // The TIFF output coding comes from the source: Raw 16 stays 16-bit grey, and YUV 4:2:2
        // becomes three 8-bit samples, so its strip is 640 * 480 * 3 = 921600 bytes.
        const ImageDescriptor output = Bitmap::GetOutputDescriptor(source, RotateMode::None, ImageFormat::Tiff);
        // Seven guard bytes of 0xCC past the header reveal any write beyond the size that
        // WriteTiffHeader returns.
        std::vector<uint8_t> header(output.HeaderSize + 7, 0xCC);
        ASSERT_EQ(WriteTiffHeader(header, output), c.headerSize) << c.name;
        ASSERT_EQ(output.HeaderSize, c.headerSize) << c.name;

        // 'II' marks little-endian byte order, 42 is the TIFF magic number and 8 is the offset of
        // the first directory.
        EXPECT_EQ(FileCheck::Text(header, 0, 2), "II") << c.name;
        EXPECT_EQ(U16(header, 2), 42u) << c.name;
        EXPECT_EQ(U32(header, 4), 8u) << c.name;
        EXPECT_EQ(U16(header, 8), 11u) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const size_t at = 10 + 12 * i;
            const Entry& e = c.entries[i];
            EXPECT_EQ(U16(header, at), e.tag) << c.name << " entry " << i;
            EXPECT_EQ(U16(header, at + 2), e.type) << c.name << " tag " << e.tag;
            EXPECT_EQ(U32(header, at + 4), e.count) << c.name << " tag " << e.tag;
            EXPECT_EQ(U32(header, at + 8), e.value) << c.name << " tag " << e.tag;
        }
        EXPECT_EQ(U32(header, 142), 0u) << c.name << ": no next directory";
        if (c.headerSize == 152) {
            EXPECT_EQ(U16(header, 146), 8u);
            EXPECT_EQ(U16(header, 148), 8u);
            EXPECT_EQ(U16(header, 150), 8u);
        }
        EXPECT_EQ(header[c.headerSize], 0xCC) << c.name << ": nothing written past the header";
    }
}

TEST(TiffHeader, SizesAndRefusals)
{
    // True gives the 146-byte layout of the grey cases above, false the 152-byte one with the
    // bits-per-sample array.
    EXPECT_EQ(TiffHeaderSize(true), 146u);
    EXPECT_EQ(TiffHeaderSize(false), 152u);

    const ImageDescriptor rgb = Describe(640, 480, ColorCoding::RGB24, ImageFormat::Tiff);
    std::vector<uint8_t> small(151);
    EXPECT_EQ(MessageOf([&] { WriteTiffHeader(small, rgb); }), L"Destination size insufficient.");

    std::vector<uint8_t> header(152);
    // 65536 * 32768 two-byte pixels is 2^32 bytes, past what the 32-bit strip byte count holds.
    const ImageDescriptor tooBig = Describe(65536, 32768, ColorCoding::Mono16, ImageFormat::Tiff);
    EXPECT_EQ(MessageOf([&] { WriteTiffHeader(header, tooBig); }),
              L"Invalid value for argument descriptor: Argument descriptor out of range: the image is too large "
              L"for a TIFF file.");
}
