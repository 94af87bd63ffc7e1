/*
 * Derives the byte sizes of a frame's stream parts from StreamSettings. Pixel rows and whole
 * images come from the width, height and colour coding. The chunk part counts mask bits 31..0 once
 * per line record and bits 63..33 once per frame, and bit 32 adds the raw stream. TakenLines and
 * TakenImageBytes scale these to a frame the combiner flushed early.
 */
#include "sim/StreamSettings.h"

#include "core/Exception.h"

#include <bit>

namespace CVynUSB3::Sim {

namespace {

// Bytes per pixel times 2, so that the 1.5-byte codings stay whole.
uint32_t DoubleBytesPerPixel(uint8_t coding)
{
    static constexpr uint32_t table[StreamCoding::Count] = {2, 3, 4, 6, 6, 4, 12, 2, 4, 2, 4, 3, 3, 8, 6, 8, 8, 6};
    // Any coding id at or past Count throws before the table is indexed.
    if (coding >= StreamCoding::Count)
        throw ArgumentException(L"colorCoding", L"The camera does not send this colour coding.");
    return table[coding];
}

bool IsPacked(uint8_t coding)
{
    return coding == StreamCoding::YUV411 || coding == StreamCoding::Mono12 || coding == StreamCoding::Raw12 ||
           coding == StreamCoding::YUV422;
}

uint32_t FieldCount(uint64_t bits)
{
    return static_cast<uint32_t>(std::popcount(bits));
}

} // namespace

size_t RowBytes(const StreamSettings& settings)
{
    const uint32_t twice = DoubleBytesPerPixel(settings.colorCoding);
    if (IsPacked(settings.colorCoding) && settings.width % 4 != 0)
        throw ArgumentException(L"width", L"Packed codings need a width that is a multiple of 4.");
    const size_t planes = settings.colorCoding == StreamCoding::RGB24Planar ? 3 : 1;
    // Halving after the multiply keeps 1.5-byte codings whole: width 64 with twice = 3 gives 64 x
    // 3 / 2 = 96 bytes. For the planar coding the row is one plane's, a third of the pixel bytes.
    return static_cast<size_t>(settings.width) * twice / 2 / planes;
}

size_t ImageBytes(const StreamSettings& settings)
{
    const size_t planes = settings.colorCoding == StreamCoding::RGB24Planar ? 3 : 1;
    // RowBytes' exceptions pass through; the planar coding multiplies one plane's rows back by 3.
    return RowBytes(settings) * settings.height * planes;
}

uint32_t ChunkLines(const StreamSettings& settings)
{
    // Line records exist only when some line field (bits 31..0) is set; frame fields alone give 0
    // lines.
    if (!settings.chunk.enabled || (settings.chunk.fieldMask & 0xFFFFFFFFull) == 0)
        return 0;
    // A lineCount of 0 means one record per image row.
    return settings.chunk.lineCount != 0 ? settings.chunk.lineCount : settings.height;
}

size_t ChunkLineRecordBytes(const StreamSettings& settings)
{
    if (!settings.chunk.enabled)
        return 0;
    // Each line field set in the low 32 bits adds bytesPerField to every record.
    return static_cast<size_t>(settings.chunk.bytesPerField) * FieldCount(settings.chunk.fieldMask & 0xFFFFFFFFull);
}

size_t ChunkFrameFieldBytes(const StreamSettings& settings)
{
    if (!settings.chunk.enabled)
        return 0;
    // Clearing bits 0..32 keeps only the frame fields; the raw-stream bit is counted in ChunkBytes
    // instead.
    const uint64_t frameFields = settings.chunk.fieldMask & ~0x1FFFFFFFFull;
    return static_cast<size_t>(settings.chunk.bytesPerField) * FieldCount(frameFields);
}

size_t ChunkBytes(const StreamSettings& settings)
{
    if (!settings.chunk.enabled)
        return 0;
    const size_t raw = (settings.chunk.fieldMask & ChunkBit::FrameRawStream) != 0 ? settings.chunk.rawStreamBytes : 0;
    // Example: bytesPerField 2, mask LineNumber | FrameNumber, height 16, lineCount 0 gives 2 x 1
    // x 16 + 2 + 0 = 34 bytes.
    return ChunkLineRecordBytes(settings) * ChunkLines(settings) + ChunkFrameFieldBytes(settings) + raw;
}

uint32_t TakenLines(const StreamSettings& settings, uint32_t partsTaken)
{
    const uint32_t lines = ChunkLines(settings);
    // One line record per part taken, never more than the frame has.
    return partsTaken < lines ? partsTaken : lines;
}

size_t TakenImageBytes(const StreamSettings& settings, uint32_t partsTaken)
{
    // A combiner size of 0 counts as 1, which also keeps the division below from being by zero.
    const uint32_t size = settings.combinerSize == 0 ? 1 : settings.combinerSize;
    if (partsTaken >= size)
        return ImageBytes(settings);
    // A share rounded down: 1000 image bytes, size 3 and 2 parts taken give 2000 / 3 = 666.
    return ImageBytes(settings) * partsTaken / size;
}

uint8_t HeaderVersionOfFamily(uint32_t deviceFamily) noexcept
{
    // Families 8, 9, 27 and 28 stream header version 1; any other family version 0.
    switch (deviceFamily) {
    case 8:
    case 9:
    case 27:
    case 28:
        return 1;
    default:
        return 0;
    }
}

} // namespace CVynUSB3::Sim
