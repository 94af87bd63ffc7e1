/*
 * Tests the BMP and TIFF export functions that turn a stored frame into file bytes, a header
 * followed by the image body. A Raw frame goes through a conversion callback, which FakeConversion
 * replaces to record where and how it was called. A frame already stored as Bitmap or Tiff is
 * copied with its own header and never reaches the callback. Each export must check the
 * destination size, including sizes whose sum overflows, before it writes or converts anything,
 * and must reject a stored format that does not match the export.
 */
#include "core/Exception.h"
#include "imaging/BmpHeader.h"
#include "imaging/FileCheck.h"
#include "imaging/ImageExport.h"
#include "imaging/TiffHeader.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace CVynUSB3;
using FileCheck::U32;

namespace {

ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding, ImageFormat format)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, format);
    return descriptor;
}

// Stands in for the pixel conversion: marks the body it is given and
// remembers where and with which layout it was called.
struct FakeConversion {
    const uint8_t* bodyStart = nullptr;
    ImageDescriptor seen;
    int calls = 0;
    // The returned callback holds references to this object and to destination, so both must
    // outlive every export call that uses it.
    ConvertFrame Function(const std::vector<uint8_t>& destination)
    {
        return [this, &destination](std::span<uint8_t> body, const ImageDescriptor& output) {
            bodyStart = body.data();
            seen = output;
            ++calls;
            // The export must hand over exactly the body's bytes, and the body must end inside the
            // destination buffer.
            EXPECT_EQ(body.size(), output.BodySize);
            EXPECT_LE(body.data() + body.size(), destination.data() + destination.size());
            // Filling the body with a known byte shows that the export leaves the conversion's
            // bytes in place after the header.
            std::fill(body.begin(), body.end(), 0x5A);
        };
    }
};

using VynTestSupport::MessageOf;

} // namespace

TEST(ImageExport, RawFrameGetsTheHeaderOfItsOutputAndConvertedRowsBehindIt)
{
    struct Case {
        const char* name;
        ImageFormat format;
        ColorCoding coding;
        bool withHeader;
        // headerSize is the header length the export must write for that coding and format; it is
        // zero when the header is left out.
        size_t headerSize;
    };
    const std::vector<Case> cases{
        {"BMP Mono 8 with header", ImageFormat::Bitmap, ColorCoding::Mono8, true, 1078},
        {"BMP BGR 24 with header", ImageFormat::Bitmap, ColorCoding::BGR24, true, 54},
        {"BMP rows only", ImageFormat::Bitmap, ColorCoding::Mono8, false, 0},
        {"TIFF Mono 16 with header", ImageFormat::Tiff, ColorCoding::Mono16, true, 146},
        {"TIFF RGB 24 with header", ImageFormat::Tiff, ColorCoding::RGB24, true, 152},
        {"TIFF pixels only", ImageFormat::Tiff, ColorCoding::RGB24, false, 0},
    };
    // An empty Raw frame is enough: the fake conversion ignores the source and only writes the
    // body it is given.
    const StoredImage raw{ImageFormat::Raw, {}, {}};
    for (const Case& c : cases) {
        const ImageDescriptor output = Describe(6, 4, c.coding, c.format);
        const size_t expected = c.headerSize + output.BodySize;
        const bool bmp = c.format == ImageFormat::Bitmap;
        // Both exports share one signature, so the same checks cover BMP and TIFF.
        auto exportInto = [&](std::vector<uint8_t>& destination, FakeConversion& fake) {
            return bmp ? ToBitmapBytes(destination, raw, output, c.withHeader, fake.Function(destination))
                       : ToTiffBytes(destination, raw, output, c.withHeader, fake.Function(destination));
        };

        // One byte short: refused before anything is written or converted.
        std::vector<uint8_t> tooSmall(expected - 1, 0xEE);
        FakeConversion refused;
        EXPECT_EQ(MessageOf([&] { exportInto(tooSmall, refused); }), L"Destination size insufficient.") << c.name;
        EXPECT_EQ(refused.calls, 0) << c.name;
        // Every byte still holding 0xEE shows the refusal happened before any header byte was
        // written.
        EXPECT_TRUE(std::all_of(tooSmall.begin(), tooSmall.end(), [](uint8_t b) { return b == 0xEE; })) << c.name;

        // A body size for which header and body wrap around to a few bytes.
        if (c.withHeader) {
            ImageDescriptor wrapping = output;
            // With headerSize 54, header plus body is SIZE_MAX + 1 + 16, which wraps to 16. Such a
            // small total would appear to fit in the destination, so the size check has to catch
            // the overflow rather than trust the sum.
            wrapping.BodySize = SIZE_MAX - c.headerSize + 1 + 16;
            std::vector<uint8_t> small(expected, 0xEE);
            FakeConversion none;
            EXPECT_EQ(MessageOf([&] {
                          bmp ? ToBitmapBytes(small, raw, wrapping, true, none.Function(small))
                              : ToTiffBytes(small, raw, wrapping, true, none.Function(small));
                      }),
                      L"Destination size insufficient.")
                << c.name;
            EXPECT_EQ(none.calls, 0) << c.name;
            EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xEE; })) << c.name;
        }

        std::vector<uint8_t> destination(expected);
        FakeConversion fake;
        EXPECT_EQ(exportInto(destination, fake), expected) << c.name;
        EXPECT_EQ(fake.calls, 1) << c.name;
        // The body begins right after the header; without a header it begins at the destination's
        // first byte.
        EXPECT_EQ(fake.bodyStart, destination.data() + c.headerSize) << c.name;
        EXPECT_EQ(fake.seen, output) << c.name;
        if (c.withHeader) {
            // A BMP starts with "BM", and a little-endian TIFF starts with the "II" byte-order
            // mark.
            EXPECT_EQ(std::string(destination.begin(), destination.begin() + 2), bmp ? "BM" : "II") << c.name;
        }
        // The size query must match what the export returns, so a caller can size its buffer with
        // it.
        EXPECT_EQ(bmp ? BitmapBytesSize(raw, output, c.withHeader) : TiffBytesSize(raw, output, c.withHeader),
                  expected)
            << c.name;
    }
}

TEST(ImageExport, StoredFrameIsCopiedWithTheHeaderItActuallyHolds)
{
    // A colour frame whose pool was handed a palette: its stored header is the
    // 54 bytes of a colour BMP, so the copy is 54 + body and no more.
    const ImageDescriptor output = Describe(8, 2, ColorCoding::BGR24, ImageFormat::Bitmap);
    Array<uint32_t> palette = MakeGreyPalette();
    const Array<uint8_t> header = BuildBmpHeader(output, &palette);
    std::vector<uint8_t> body(output.BodySize);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i);
    // The stored frame carries its header bytes and its body separately, and both are copied as
    // they are.
    const StoredImage stored{ImageFormat::Bitmap, {header.Data(), header.Count()}, body};

    std::vector<uint8_t> exact(header.Count() + body.size());
    FakeConversion unused;
    EXPECT_EQ(ToBitmapBytes(exact, stored, output, true, unused.Function(exact)), exact.size());
    // No conversion runs for a frame that is already stored as Bitmap.
    EXPECT_EQ(unused.calls, 0);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), exact.begin()));
    EXPECT_TRUE(std::equal(body.begin(), body.end(), exact.begin() + 54));

    std::vector<uint8_t> rows(body.size());
    // Without the header, only the stored rows are copied, byte for byte.
    EXPECT_EQ(ToBitmapBytes(rows, stored, output, false, unused.Function(rows)), body.size());
    EXPECT_EQ(rows, body);

    const Array<uint8_t> array = ToBitmapArray(stored, output, true, unused.Function(exact));
    EXPECT_EQ(array.Count(), 54 + body.size());
    // The 32-bit value at offset 2, the BMP file-size field, must count only the stored header and
    // body.
    EXPECT_EQ(U32(std::vector<uint8_t>(array.begin(), array.end()), 2), 54 + body.size());

    // A TIFF frame is copied as stored too.
    const ImageDescriptor tiffOutput = Describe(8, 2, ColorCoding::RGB24, ImageFormat::Tiff);
    std::vector<uint8_t> tiffHeader(152);
    // The header is written into exactly the 152 bytes that the raw-frame case expects for TIFF
    // RGB 24.
    WriteTiffHeader(tiffHeader, tiffOutput);
    const StoredImage storedTiff{ImageFormat::Tiff, tiffHeader, body};
    std::vector<uint8_t> tiffCopy(152 + body.size());
    EXPECT_EQ(ToTiffBytes(tiffCopy, storedTiff, tiffOutput, true, unused.Function(tiffCopy)), tiffCopy.size());
    EXPECT_TRUE(std::equal(tiffHeader.begin(), tiffHeader.end(), tiffCopy.begin()));
}

TEST(ImageExport, WrongStoredFormatIsRefusedByName)
{
    const ImageDescriptor output = Describe(8, 2, ColorCoding::Mono8, ImageFormat::Bitmap);
    std::vector<uint8_t> destination(4096);
    FakeConversion fake;
    const StoredImage tiff{ImageFormat::Tiff, {}, {}};
    const StoredImage bitmap{ImageFormat::Bitmap, {}, {}};
    // The message names the stored format, and the refusal comes before any conversion.
    EXPECT_EQ(MessageOf([&] { ToBitmapBytes(destination, tiff, output, true, fake.Function(destination)); }),
              L"Unexpected input buffer format: Tiff.");
    EXPECT_EQ(MessageOf([&] { ToBitmapArray(tiff, output, false, fake.Function(destination)); }),
              L"Unexpected input buffer format: Tiff.");
    EXPECT_EQ(MessageOf([&] { ToTiffBytes(destination, bitmap, output, true, fake.Function(destination)); }),
              L"Unexpected input buffer format: Bitmap.");
    EXPECT_EQ(fake.calls, 0);
}
