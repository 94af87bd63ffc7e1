#pragma once

#include "VynUSB3/Export.h"
#include "VynUSB3/VideoTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace VynUSB3 {

// One line's record in a line-scan frame's chunk data.
struct ChunkDataLine {
    uint16_t lineNumber = 0;
    // LineEncoderPosition16 in the low half, LineEncoderPosition32 in the high.
    uint32_t encoderPosition = 0;
    // Entry i is input i's level when the line was taken (16 entries).
    std::vector<bool> inputStatus;
};

// The metadata a camera sends after a frame's pixels, for the chunk-data
// fields enabled at the time (IVideoController::SetEnabledChunkDataFields);
// a field that was not enabled reads 0.
struct ChunkData {
    // The enabled fields, in id order.
    std::vector<ChunkDataField> fields;
    uint64_t fieldMask = 0;
    uint32_t rawStream = 0;
    uint16_t frameNumber = 0;
    uint16_t timeStamp = 0;
    // FrameEncoderPosition16 in the low half, FrameEncoderPosition32 in the high.
    uint32_t encoderPosition = 0;
    // Entry i is input i's level (16 entries).
    std::vector<bool> inputStatus;
    uint16_t burstNumber = 0;
    uint16_t sequencerPage = 0;
    // The line count the camera announced, and the records that came.
    uint16_t lineCount = 0;
    std::vector<ChunkDataLine> lines;

    // The 16-bit value of a frame field as the members above hold it (both
    // encoder-position ids give the low half). Only the id's low 8 bits
    // count: ArgumentException "Invalid ChunkDataField id." from 12 on, and
    // InvalidOperationException "Unsupported field." for FrameRawStream and
    // the line fields.
    VYNUSB3_API uint16_t GetField(ChunkDataField field) const;
};

// A fetched frame's bytes with its chunk data.
struct FrameWithChunkData {
    std::vector<uint8_t> bytes;
    ChunkData chunkData;
};

} // namespace VynUSB3
