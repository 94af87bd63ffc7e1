/*
 * Computes the chunk byte counts of a field mask by counting set bits in its line, frame and
 * raw-stream regions, and decides whether line records hold two lines each.
 */
#include "video/ChunkSizes.h"

#include <bit>

namespace CVynUSB3 {

namespace {

constexpr uint64_t kLineBits = 0xFFFFFFFFull;
// Bits 63..33: everything above the low word except the raw-stream bit.
constexpr uint64_t kFrameBits = ~kLineBits & ~kRawStreamBit;

} // namespace

ChunkSizes ComputeChunkSizes(uint64_t mask, uint64_t lines, uint32_t bytesPerField, uint32_t rawStreamSize) noexcept
{
    ChunkSizes sizes;
    sizes.lineBytes = uint64_t{bytesPerField} * static_cast<uint64_t>(std::popcount(mask & kLineBits));
    sizes.frameBytes = uint64_t{bytesPerField} * static_cast<uint64_t>(std::popcount(mask & kFrameBits));
    sizes.rawBytes = (mask & kRawStreamBit) != 0 ? rawStreamSize : 0;
    sizes.lines = lines;
    // For example, 2 line bits, 1 frame bit, 4 bytes per field, 100 lines and no raw stream give
    // lineBytes 8, frameBytes 4 and a total of 8*100+4 = 804.
    sizes.total = sizes.lineBytes * lines + sizes.frameBytes + sizes.rawBytes;
    return sizes;
}

uint64_t GroupedChunkLines(uint64_t lines, const LineGroupingInputs& inputs) noexcept
{
    const bool grouped = inputs.peripheralSupportsGrouping && inputs.groupingValue == 2 &&
                         (inputs.monochrome || inputs.coding.IsRaw()) &&
                         (!inputs.hasBinning || inputs.verticalBinning == 1);
    // The shift drops an odd last line, so 5 lines become 2.
    return grouped ? lines >> 1 : lines;
}

} // namespace CVynUSB3
