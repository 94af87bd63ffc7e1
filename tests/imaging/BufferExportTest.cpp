/*
 * These tests check how Buffer frames become BMP and TIFF output through ToBitmapBuffer,
 * ToBitmapArray, ToBitmapBytes and ToTiffBytes. RawFrame builds a raw frame with a known pixel
 * pattern, a frame id, a partial counter and an 8-byte chunk part. Results are compared against
 * Bitmap::GetOutputDescriptor and BuildBmpHeader. The tests cover rotation and flip placement,
 * frame data carried into the bitmap buffer, error messages for wrong formats and sizes, and the
 * layout of a three-plane bitmap.
 */
#include "core/Exception.h"
#include "imaging/BmpHeader.h"
#include "imaging/BufferExport.h"
#include "imaging/FileCheck.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CVynUSB3;
using FileCheck::U32;

namespace {

// Wraps Init so that descriptors can be built inline.
ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding, ImageFormat format)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, format);
    return descriptor;
}

// A complete raw frame of a known pattern with a small chunk part.
std::unique_ptr<Buffer> RawFrame(uint64_t width, uint64_t height, ColorCoding coding)
{
    Array<uint8_t> chunkHeader{0xC1, 0xC2, 0xC3, 0xC4};
    // The chunk part is given size 8, matching the eight chunk bytes appended below, so the
    // frame's chunk part is complete.
    auto frame =
        std::make_unique<Buffer>(Describe(width, height, coding, ImageFormat::Raw), Array<uint8_t>(), 8, chunkHeader);
    // Frame id 42 and partial counter 7 are checked later on the bitmap buffer.
    frame->Begin(42, 7);
    std::vector<uint8_t> pixels(frame->GetPayloadSize());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 13 + 5);
    frame->Append(pixels.data(), pixels.size());
    const uint8_t chunk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    frame->GetChunkPart().Append(chunk, sizeof chunk);
    return frame;
}

// Both overloads turn bytes into vectors so that gtest can compare them and print their
// differences.
std::vector<uint8_t> Bytes(const uint8_t* at, size_t n) { return std::vector<uint8_t>(at, at + n); }
std::vector<uint8_t> Bytes(const Array<uint8_t>& array) { return std::vector<uint8_t>(array.begin(), array.end()); }

using VynTestSupport::MessageOf;

} // namespace

TEST(BufferExport, RawFrameBecomesABitmapBufferWithHeaderRowsAndChunkPart)
{
    const std::unique_ptr<Buffer> rawFrame = RawFrame(12, 6, ColorCoding::Mono8);
    Buffer& raw = *rawFrame;
    raw.SetRotateMode(RotateMode::R90);
    raw.SetFlipMode(FlipMode::Horizontal);
    // A quarter turn swaps the axes, so the 12x6 frame becomes 6 wide and 12 high.
    const ImageDescriptor output = Bitmap::GetOutputDescriptor(raw.GetDescriptor(), RotateMode::R90, ImageFormat::Bitmap);
    ASSERT_EQ(output.Width, 6u);
    ASSERT_EQ(output.Height, 12u);

    const std::unique_ptr<Buffer> bitmap = ToBitmapBuffer(raw);
    EXPECT_EQ(bitmap->GetDescriptor(), output);
    EXPECT_EQ(Bytes(bitmap->GetBase(), bitmap->GetHeaderSize()), Bytes(BuildBmpHeader(output)));
    EXPECT_EQ(Bytes(bitmap->GetPayload(), bitmap->GetPayloadSize()), Bytes(ToBitmapArray(raw, false)));
    EXPECT_EQ(Bytes(bitmap->GetChunkPart().GetBase(), bitmap->GetChunkPart().GetSize()),
              Bytes(raw.GetChunkPart().GetBase(), raw.GetChunkPart().GetSize()));
    EXPECT_EQ(bitmap->GetFrameId(), 42);
    EXPECT_EQ(bitmap->GetPartialCounter(), 7u);

    // The transposed rows: source pixel (x, y) lands at column y, row x
    // (horizontal flip, then a quarter turn).
    const uint8_t* rows = bitmap->GetPayload();
    const uint8_t* source = raw.GetPayload();
    for (uint64_t y = 0; y < 6; ++y)
        for (uint64_t x = 0; x < 12; ++x)
            ASSERT_EQ(rows[x * output.Stride + y], source[y * 12 + x]) << x << "," << y;

    // The whole file is the header and the same rows.
    const Array<uint8_t> file = ToBitmapArray(raw, true);
    // With its header the array is exactly TotalSize, HeaderSize plus BodySize.
    ASSERT_EQ(file.Count(), output.TotalSize);
    EXPECT_EQ(Bytes(file.Data(), output.HeaderSize), Bytes(BuildBmpHeader(output)));
    EXPECT_EQ(Bytes(file.Data() + output.HeaderSize, output.BodySize),
              Bytes(bitmap->GetPayload(), bitmap->GetPayloadSize()));

    // A Bitmap frame is copied whole, again into an equal buffer.
    const std::unique_ptr<Buffer> copy = ToBitmapBuffer(*bitmap);
    EXPECT_TRUE(copy->ContentEquals(*bitmap));
    EXPECT_EQ(Bytes(ToBitmapArray(*bitmap, true)), Bytes(file));

    // A chunk part the camera had not completed is no more complete in the copy.
    raw.GetChunkPart().Reset();
    raw.GetChunkPart().Append("\x01\x02", 2);
    const std::unique_ptr<Buffer> partial = ToBitmapBuffer(raw);
    EXPECT_EQ(partial->GetChunkPart().GetBytesWritten(), 2u);
    // Only 2 of the 8 chunk bytes are present, so reading chunk data throws.
    EXPECT_EQ(MessageOf([&] { partial->GetChunkData(); }), L"No chunk data found in this buffer.");
}

TEST(BufferExport, SizesAndFormatsAreChecked)
{
    const std::unique_ptr<Buffer> rawFrame = RawFrame(8, 4, ColorCoding::RGB24);
    const Buffer& raw = *rawFrame;
    const ImageDescriptor bmp = Bitmap::GetOutputDescriptor(raw.GetDescriptor(), RotateMode::None, ImageFormat::Bitmap);
    const ImageDescriptor tiff = Bitmap::GetOutputDescriptor(raw.GetDescriptor(), RotateMode::None, ImageFormat::Tiff);

    // A destination one byte short of TotalSize is refused with an exception.
    std::vector<uint8_t> destination(bmp.TotalSize - 1);
    EXPECT_EQ(MessageOf([&] { ToBitmapBytes(raw, destination, bmp, true); }), L"Destination size insufficient.");
    destination.resize(tiff.TotalSize);
    // The return value is the bytes written: a 152-byte TIFF header plus 8*4*3 = 96 pixel bytes.
    EXPECT_EQ(ToTiffBytes(raw, destination, tiff, true), 152u + 8 * 4 * 3);
    // RGB 24 bit stays RGB 24 bit in a TIFF file.
    EXPECT_EQ(Bytes(destination.data() + 152, 96), Bytes(raw.GetPayload(), 96));

    const std::unique_ptr<Buffer> bitmap = ToBitmapBuffer(raw);
    // ToTiffBytes refuses a bitmap-format buffer and names its format in the message.
    EXPECT_EQ(MessageOf([&] { ToTiffBytes(*bitmap, destination, tiff, true); }),
              L"Unexpected input buffer format: Bitmap.");

    const Buffer tiffFrame(Describe(8, 4, ColorCoding::RGB24, ImageFormat::Tiff));
    // The bitmap functions refuse a Tiff-format frame in the same way.
    EXPECT_EQ(MessageOf([&] { ToBitmapBuffer(tiffFrame); }), L"Unexpected input buffer format: Tiff.");
    EXPECT_EQ(MessageOf([&] { ToBitmapArray(tiffFrame, true); }), L"Unexpected input buffer format: Tiff.");

    // Conversion errors pass through unchanged.
    const std::unique_ptr<Buffer> yuv444 = RawFrame(8, 4, ColorCoding::YUV444);
    EXPECT_EQ(MessageOf([&] { ToBitmapArray(*yuv444, true); }), L"Unsupported source color coding: YUV 4:4:4.");
}

TEST(BufferExport, PlanarBitmapHoldsThreePaddedPlanesBehindItsHeader)
{
    // Standard readers do not read three-plane BMP files, so the bytes are
    // checked here: header, then the R, G and B planes, rows of 8 bytes.
    std::unique_ptr<Buffer> raw = RawFrame(5, 2, ColorCoding::RGB24);
    ImageDescriptor settings = raw->GetDescriptor();
    // Turning off automatic choice lets the explicit planar coding take effect.
    settings.AutoBitmapColorCoding = false;
    settings.BitmapColorCoding = ColorCoding::RGB24Planar;
    // A chunk size of 0 gives the source frame no chunk part.
    Buffer planarSource(settings, Array<uint8_t>(), 0, Array<uint8_t>());
    planarSource.Append(raw->GetPayload(), raw->GetPayloadSize());

    const Array<uint8_t> file = ToBitmapArray(planarSource, true);
    const std::vector<uint8_t> bytes = Bytes(file);
    // A 54-byte header plus 3 planes, each of 2 rows of 8 bytes: the 5 pixel bytes of a row are
    // padded to 8.
    ASSERT_EQ(bytes.size(), 54u + 48);
    // In the standard BMP header, offset 10 holds the pixel data offset, 26 the plane count, 28
    // the bits per pixel and 34 the image size.
    EXPECT_EQ(U32(bytes, 10), 54u);
    EXPECT_EQ(FileCheck::U16(bytes, 26), 3u);
    EXPECT_EQ(FileCheck::U16(bytes, 28), 8u);
    EXPECT_EQ(U32(bytes, 34), 48u);
    const uint8_t* rgb = raw->GetPayload();
    for (uint64_t plane = 0; plane < 3; ++plane)
        for (uint64_t y = 0; y < 2; ++y) {
            for (uint64_t x = 0; x < 5; ++x)
                EXPECT_EQ(bytes[54 + plane * 16 + y * 8 + x], rgb[(y * 5 + x) * 3 + plane])
                    << "plane " << plane << " pixel " << x << "," << y;
            // Bytes 5 to 7 of each row are zero padding.
            for (uint64_t pad = 5; pad < 8; ++pad)
                EXPECT_EQ(bytes[54 + plane * 16 + y * 8 + pad], 0) << "padding of plane " << plane;
        }
}
