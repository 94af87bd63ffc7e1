#pragma once

#include "core/Array.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The metadata fields a camera can send after the pixels of a frame. Frame
// fields sit in the high half of the 64-bit field mask, line fields in the low
// half.
enum class ChunkDataField : uint32_t {
    FrameNumber = 0,
    FrameTimeStamp = 1,
    FrameEncoderPosition16 = 2,
    FrameEncoderPosition32 = 3,
    FrameInputStatus = 4,
    FrameBurstNumber = 5,
    FrameSequencerPage = 6,
    FrameRawStream = 7,
    LineNumber = 8,
    LineEncoderPosition16 = 9,
    LineEncoderPosition32 = 10,
    LineInputStatus = 11,
};

inline constexpr uint32_t kChunkDataFieldCount = 12;

// The bit of a field in the field mask; 0 for an id outside the enumeration.
uint64_t ChunkDataFieldMask(ChunkDataField field) noexcept;

// The parsed chunk-data block of one frame:
//   0  "CH"
//   2  field mask (64 bits)
//   10 line count L (16 bits)
//   12 raw-stream value (32 bits)
//   16 L line records, then the frame fields, each value 16 bits,
// all little-endian. A field that is not enabled reads 0.
class ChunkData {
public:
    static constexpr size_t kHeaderSize = 16;

    // The 16-byte header the host puts in front of the bytes the camera sends.
    class Header {
    public:
        // The line count is dropped when no line field is enabled, and the
        // raw-stream value unless FrameRawStream is enabled.
        Header(uint64_t mask, uint16_t lineCount, uint32_t rawStream) noexcept;

        uint64_t GetMask() const noexcept { return mask_; }
        uint16_t GetLineCount() const noexcept { return lineCount_; }
        uint32_t GetRawStream() const noexcept { return rawStream_; }
        Array<uint8_t> ToBytes() const;

    private:
        uint64_t mask_;
        uint16_t lineCount_;
        uint32_t rawStream_;
    };

    class Line {
    public:
        uint16_t GetLineNumber() const noexcept { return lineNumber_; }
        // LineEncoderPosition16 in the low half, LineEncoderPosition32 in the high half.
        uint32_t GetEncoderPosition() const noexcept { return encoderPosition_; }
        // Entry i is bit i of the input status.
        Array<bool> GetInputStatus() const;
        uint16_t GetRawInputStatus() const noexcept { return inputStatus_; }

    private:
        friend class ChunkData;
        uint16_t lineNumber_ = 0;
        uint32_t encoderPosition_ = 0;
        uint16_t inputStatus_ = 0;
    };

    // An empty block: no fields, no lines.
    ChunkData() noexcept = default;
    // Parses the block of `size` bytes at `block` (none when null). Nothing
    // past `size` is read: a short block yields the header only when all 16
    // bytes are there, the line records that are whole, and each frame field
    // that is whole. A block that does not begin with "CH" stays empty.
    ChunkData(const uint8_t* block, size_t size);

    // The enabled fields among all ids, in id order.
    Array<ChunkDataField> GetFields() const;
    uint64_t GetMask() const noexcept { return mask_; }
    // The line count the header announces; GetLines() holds the records that
    // were actually present.
    uint16_t GetLineCount() const noexcept { return lineCount_; }
    uint32_t GetRawStream() const noexcept { return rawStream_; }
    const Array<Line>& GetLines() const noexcept { return lines_; }

    uint16_t GetFrameNumber() const noexcept { return frameNumber_; }
    uint16_t GetTimeStamp() const noexcept { return timeStamp_; }
    // FrameEncoderPosition16 in the low half, FrameEncoderPosition32 in the high half.
    uint32_t GetEncoderPosition() const noexcept { return encoderPosition_; }
    Array<bool> GetInputStatus() const;
    uint16_t GetBurstNumber() const noexcept { return burstNumber_; }
    uint16_t GetSequencerPage() const noexcept { return sequencerPage_; }

    // The 16-bit value of a frame field; both encoder-position ids give the
    // low half. Raw-stream and line fields raise "Unsupported field.", ids
    // outside the enumeration "Invalid ChunkDataField id.".
    uint16_t GetField(ChunkDataField field) const;

private:
    Array<Line> lines_;
    uint64_t mask_ = 0;
    uint16_t lineCount_ = 0;
    uint32_t rawStream_ = 0;
    uint16_t frameNumber_ = 0;
    uint16_t timeStamp_ = 0;
    uint32_t encoderPosition_ = 0;
    uint16_t inputStatus_ = 0;
    uint16_t burstNumber_ = 0;
    uint16_t sequencerPage_ = 0;
};

} // namespace CVynUSB3
