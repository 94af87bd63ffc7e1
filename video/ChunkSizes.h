#pragma once

#include "imaging/ColorCoding.h"

#include <cstdint>

namespace CVynUSB3 {

// How many chunk bytes the camera sends after a frame, by kind. The chunk
// block's own 16-byte header is not counted. The camera announces N bytes
// per field; the chunk parser reads fields of its own size, so whoever
// parses a chunk part bounds every read by the part's size (ChunkData does).
// The mask bit of the raw stream: neither a line field nor a frame field.
inline constexpr uint64_t kRawStreamBit = uint64_t{1} << 32;

struct ChunkSizes {
    uint64_t total = 0;
    uint64_t frameBytes = 0;
    uint64_t lines = 0;
    uint64_t lineBytes = 0; // per line
    uint64_t rawBytes = 0;

    bool operator==(const ChunkSizes&) const = default;
};

// The sizes of a field mask: N bytes for each line field per line, N bytes
// for each frame field (the raw-stream bit excluded), the raw stream's size
// once when its bit is set.
ChunkSizes ComputeChunkSizes(uint64_t mask, uint64_t lines, uint32_t bytesPerField, uint32_t rawStreamSize) noexcept;

// What decides whether the camera groups two lines into one line record.
struct LineGroupingInputs {
    bool peripheralSupportsGrouping = false; // the chunk peripheral's inquiry, bits 31..24
    uint32_t groupingValue = 0;              // the camera's line-grouping value
    bool monochrome = false;                 // the camera is monochromatic
    ColorCoding coding;                      // the current mode's coding
    bool hasBinning = false;                 // the mode has binning
    uint32_t verticalBinning = 1;            // its vertical factor
};

// The line count of the chunk sizes: halved when the peripheral supports
// grouping, the grouping value is 2, the camera is monochromatic or the
// coding is Raw 8 or Raw 16, and there is no vertical binning (none, or a
// factor of 1).
uint64_t GroupedChunkLines(uint64_t lines, const LineGroupingInputs& inputs) noexcept;

} // namespace CVynUSB3
