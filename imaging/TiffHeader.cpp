/*
 * Writes the fixed-size header of an uncompressed, single-strip, little-endian TIFF file whose
 * pixel bytes follow it directly. The header holds the 8-byte signature and one 11-entry image
 * directory from offset 8. A colour image adds the three BitsPerSample values that the directory
 * points at. WriteTiffHeader checks the buffer size, and that the image's byte count fits TIFF's
 * 32-bit fields, before it writes anything.
 */
#include "imaging/TiffHeader.h"

#include "core/Exception.h"
#include "imaging/LittleEndian.h"

#include <cstring>
#include <limits>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kFirstDirectoryOffset = 8;
constexpr uint16_t kEntryCount = 11;
constexpr size_t kEntriesOffset = 10;
constexpr size_t kEntrySize = 12;
// Where the three colour BitsPerSample shorts start: right after the 146 bytes that every header
// has.
constexpr uint32_t kColorBitsOffset = 146;

enum Tag : uint16_t {
    NewSubfileType = 254,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    PhotometricInterpretation = 262,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
};

constexpr uint16_t kNoCompression = 1;
constexpr uint16_t kBlackIsZero = 1;
constexpr uint16_t kRgb = 2;
constexpr uint16_t kChunky = 1;

} // namespace

// An 8-byte signature, a 2-byte entry count, 11 entries of 12 bytes and a 4-byte next-directory
// offset give 146; colour adds three 2-byte bit counts, for 152.
size_t TiffHeaderSize(bool monochrome) noexcept { return monochrome ? 146 : 152; }

void WriteTiffEntry(std::span<uint8_t, 12> destination, uint16_t tag, TiffType type, uint32_t count,
                    uint32_t value) noexcept
{
    LittleEndian::Put16(destination.data(), tag);
    LittleEndian::Put16(destination.data() + 2, static_cast<uint16_t>(type));
    LittleEndian::Put32(destination.data() + 4, count);
    LittleEndian::Put32(destination.data() + 8, value);
}

void WriteTiffShortEntry(std::span<uint8_t, 12> destination, uint16_t tag, uint16_t value) noexcept
{
    // A short value sits in the first two bytes of the 4-byte value field, which is where Put32 of
    // a 16-bit value puts it in little endian.
    WriteTiffEntry(destination, tag, TiffType::Short, 1, value);
}

size_t WriteTiffHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor)
{
    const bool mono = descriptor.ColorCoding.IsMonochromatic();
    const size_t headerSize = TiffHeaderSize(mono);
    if (destination.size() < headerSize)
        throw InvalidOperationException(L"Destination size insufficient.");

    const uint64_t bytesPerPixel = descriptor.ColorCoding.GetHalfBytesPerPixel() / 2;
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    const uint64_t pixels = descriptor.Width * descriptor.Height;
    // The division catches a wrapped Width x Height. The last test keeps bytesPerPixel x pixels
    // within 32 bits for StripByteCounts: 4000 x 3000 RGB 24 bit is 36,000,000 bytes.
    if (descriptor.Width > kLargest || descriptor.Height > kLargest ||
        (descriptor.Height != 0 && pixels / descriptor.Height != descriptor.Width) ||
        pixels > kLargest / (bytesPerPixel == 0 ? 1 : bytesPerPixel))
        throw ArgumentOutOfRangeException(L"descriptor", L"the image is too large for a TIFF file.");
    const auto width = static_cast<uint32_t>(descriptor.Width);
    const auto height = static_cast<uint32_t>(descriptor.Height);

    uint8_t* at = destination.data();
    at[0] = 'I';
    at[1] = 'I';
    LittleEndian::Put16(at + 2, 42);
    LittleEndian::Put32(at + 4, kFirstDirectoryOffset);
    LittleEndian::Put16(at + 8, kEntryCount);

    size_t next = kEntriesOffset;
    auto entry = [&]() {
        std::span<uint8_t, kEntrySize> slot(at + next, kEntrySize);
        next += kEntrySize;
        return slot;
    };
    const auto samples = static_cast<uint16_t>(mono ? 1 : 3);
    // TIFF wants directory entries in ascending tag order, which these calls keep; each entry()
    // call hands out the next 12-byte slot from offset 10.
    WriteTiffEntry(entry(), NewSubfileType, TiffType::Long, 1, 0);
    WriteTiffEntry(entry(), ImageWidth, TiffType::Long, 1, width);
    WriteTiffEntry(entry(), ImageLength, TiffType::Long, 1, height);
    if (mono)
        WriteTiffShortEntry(entry(), BitsPerSample, static_cast<uint16_t>(8 * bytesPerPixel));
    else
        WriteTiffEntry(entry(), BitsPerSample, TiffType::Short, 3, kColorBitsOffset);
    WriteTiffShortEntry(entry(), Compression, kNoCompression);
    WriteTiffShortEntry(entry(), PhotometricInterpretation, mono ? kBlackIsZero : kRgb);
    // The pixels start right after the header, as one strip holding all rows.
    WriteTiffEntry(entry(), StripOffsets, TiffType::Long, 1, static_cast<uint32_t>(headerSize));
    WriteTiffShortEntry(entry(), SamplesPerPixel, samples);
    WriteTiffEntry(entry(), RowsPerStrip, TiffType::Long, 1, height);
    WriteTiffEntry(entry(), StripByteCounts, TiffType::Long, 1,
                   static_cast<uint32_t>(bytesPerPixel * pixels));
    WriteTiffShortEntry(entry(), PlanarConfiguration, kChunky);

    LittleEndian::Put32(at + next, 0); // no further directory
    next += 4;
    if (!mono) {
        // The pixel's bytes are split evenly across the three samples: RGB 24 bit gives 3 / 3 x 8
        // = 8.
        const auto bits = static_cast<uint16_t>(bytesPerPixel / 3 * 8);
        for (int i = 0; i < 3; ++i, next += 2)
            LittleEndian::Put16(at + next, bits);
    }
    return headerSize;
}

} // namespace CVynUSB3
