/*
 * Parses the chunk-data block that follows a frame's pixels, and builds the 16-byte header the
 * host puts in front of it. Each field id maps to one bit of the 64-bit mask through kFieldBits.
 * The constructor reads the header, then one record per line holding the enabled line fields, then
 * the enabled frame fields. Each value is 16 bits, taken through BlockReader so a short block is
 * read only as far as it goes.
 */
#include "imaging/ChunkData.h"

#include "core/Exception.h"
#include "imaging/LittleEndian.h"

#include <bit>

namespace CVynUSB3 {

namespace {

constexpr uint64_t Bit(unsigned index) { return uint64_t{1} << index; }

// Indexed by ChunkDataField id. Values are read in descending bit order, not id order: lines take
// 31, 30, 29, 28 (number, encoder low, input status, encoder high) and frames 63 down to 57, so
// FrameEncoderPosition32 comes last.
constexpr uint64_t kFieldBits[kChunkDataFieldCount] = {
    Bit(63), // FrameNumber
    Bit(62), // FrameTimeStamp
    Bit(61), // FrameEncoderPosition16
    Bit(57), // FrameEncoderPosition32
    Bit(60), // FrameInputStatus
    Bit(59), // FrameBurstNumber
    Bit(58), // FrameSequencerPage
    Bit(32), // FrameRawStream
    Bit(31), // LineNumber
    Bit(30), // LineEncoderPosition16
    Bit(28), // LineEncoderPosition32
    Bit(29), // LineInputStatus
};

constexpr uint64_t FieldBit(ChunkDataField field) { return kFieldBits[static_cast<uint32_t>(field)]; }

constexpr uint64_t kLineFieldBits = FieldBit(ChunkDataField::LineNumber) |
                                    FieldBit(ChunkDataField::LineEncoderPosition16) |
                                    FieldBit(ChunkDataField::LineEncoderPosition32) |
                                    FieldBit(ChunkDataField::LineInputStatus);

// Little-endian reads that never pass the end of the block: each read either
// takes all of its bytes or reports that they are not there.
class BlockReader {
public:
    BlockReader(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

    // Written as count <= size_ - offset so offset + count cannot overflow; offset <= size_ is
    // checked first so the subtraction cannot wrap.
    bool Has(size_t offset, size_t count) const noexcept { return offset <= size_ && count <= size_ - offset; }

    uint64_t Read(size_t offset, size_t count) const noexcept
    {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= uint64_t{data_[offset + i]} << (8 * i);
        return value;
    }

    // Reads a 16-bit value at the position and moves past it; a value that is
    // not whole leaves the target untouched.
    bool Next16(size_t& position, uint16_t& target) const noexcept
    {
        if (!Has(position, 2))
            return false;
        target = static_cast<uint16_t>(Read(position, 2));
        position += 2;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

Array<bool> InputStatusBits(uint16_t status)
{
    // Entry i is bit i: status 5 gives entries 0 and 2 true, the other 14 false.
    Array<bool> bits(16);
    for (size_t i = 0; i < 16; ++i)
        bits[i] = ((status >> i) & 1u) != 0;
    return bits;
}

} // namespace

uint64_t ChunkDataFieldMask(ChunkDataField field) noexcept
{
    const auto id = static_cast<uint32_t>(field);
    // Ids outside the table give 0 instead of reading past kFieldBits.
    return id < kChunkDataFieldCount ? kFieldBits[id] : 0;
}

// Any bit in the low 32 bits of the mask keeps the line count, since the line fields sit there at
// bits 28 to 31.
ChunkData::Header::Header(uint64_t mask, uint16_t lineCount, uint32_t rawStream) noexcept
    : mask_(mask),
      lineCount_((mask & 0xFFFFFFFFu) != 0 ? lineCount : uint16_t{0}),
      rawStream_((mask & FieldBit(ChunkDataField::FrameRawStream)) != 0 ? rawStream : 0)
{
}

Array<uint8_t> ChunkData::Header::ToBytes() const
{
    Array<uint8_t> bytes(kHeaderSize);
    uint8_t* at = bytes.Data();
    at[0] = 'C';
    at[1] = 'H';
    LittleEndian::Put64(at + 2, mask_);
    LittleEndian::Put16(at + 10, lineCount_);
    LittleEndian::Put32(at + 12, rawStream_);
    return bytes;
}

Array<bool> ChunkData::Line::GetInputStatus() const
{
    return InputStatusBits(inputStatus_);
}

ChunkData::ChunkData(const uint8_t* block, size_t size)
{
    if (block == nullptr)
        return;
    const BlockReader reader(block, size);
    // Fewer than 16 bytes or a wrong tag leave the object as default-constructed, with no fields
    // and no lines.
    if (!reader.Has(0, kHeaderSize) || block[0] != 'C' || block[1] != 'H')
        return;

    mask_ = reader.Read(2, 8);
    lineCount_ = static_cast<uint16_t>(reader.Read(10, 2));
    rawStream_ = static_cast<uint32_t>(reader.Read(12, 4));

    auto enabled = [this](ChunkDataField field) { return (mask_ & FieldBit(field)) != 0; };

    // Each enabled line field adds 2 bytes per record, e.g. LineNumber and LineInputStatus give 4.
    const size_t recordSize = 2 * static_cast<size_t>(std::popcount(mask_ & kLineFieldBits));
    const size_t linesBytes = size_t{lineCount_} * recordSize;
    size_t wholeLines = lineCount_;
    // When the announced records do not fit, only whole ones are kept: with 4-byte records, 10
    // announced lines and a 36-byte block, (36 - 16) / 4 gives 5. size is at least 16 here, so the
    // subtraction cannot wrap. With no line fields, every announced line yields an all-zero
    // record.
    if (recordSize != 0 && !reader.Has(kHeaderSize, linesBytes))
        wholeLines = (size - kHeaderSize) / recordSize;

    lines_ = Array<Line>(wholeLines);
    size_t position = kHeaderSize;
    for (Line& line : lines_) {
        uint16_t encoderLow = 0;
        uint16_t encoderHigh = 0;
        if (enabled(ChunkDataField::LineNumber))
            reader.Next16(position, line.lineNumber_);
        if (enabled(ChunkDataField::LineEncoderPosition16))
            reader.Next16(position, encoderLow);
        if (enabled(ChunkDataField::LineInputStatus))
            reader.Next16(position, line.inputStatus_);
        if (enabled(ChunkDataField::LineEncoderPosition32))
            reader.Next16(position, encoderHigh);
        // LineEncoderPosition16 fills the low half and LineEncoderPosition32 the high half: 0x1234
        // and 0x0001 give 0x00011234.
        line.encoderPosition_ = encoderLow | (uint32_t{encoderHigh} << 16);
    }

    // The frame fields follow the announced line records, present or not.
    position = kHeaderSize + linesBytes;
    uint16_t encoderLow = 0;
    uint16_t encoderHigh = 0;
    if (enabled(ChunkDataField::FrameNumber))
        reader.Next16(position, frameNumber_);
    if (enabled(ChunkDataField::FrameTimeStamp))
        reader.Next16(position, timeStamp_);
    if (enabled(ChunkDataField::FrameEncoderPosition16))
        reader.Next16(position, encoderLow);
    if (enabled(ChunkDataField::FrameInputStatus))
        reader.Next16(position, inputStatus_);
    if (enabled(ChunkDataField::FrameBurstNumber))
        reader.Next16(position, burstNumber_);
    if (enabled(ChunkDataField::FrameSequencerPage))
        reader.Next16(position, sequencerPage_);
    if (enabled(ChunkDataField::FrameEncoderPosition32))
        reader.Next16(position, encoderHigh);
    encoderPosition_ = encoderLow | (uint32_t{encoderHigh} << 16);
}

Array<ChunkDataField> ChunkData::GetFields() const
{
    size_t count = 0;
    // Counted first so the array is sized exactly, then filled in id order.
    for (uint64_t bit : kFieldBits)
        count += (mask_ & bit) != 0 ? 1 : 0;
    Array<ChunkDataField> fields(count);
    size_t next = 0;
    for (uint32_t id = 0; id < kChunkDataFieldCount; ++id)
        if ((mask_ & kFieldBits[id]) != 0)
            fields[next++] = static_cast<ChunkDataField>(id);
    return fields;
}

Array<bool> ChunkData::GetInputStatus() const
{
    return InputStatusBits(inputStatus_);
}

uint16_t ChunkData::GetField(ChunkDataField field) const
{
    switch (field) {
    case ChunkDataField::FrameNumber:
        return frameNumber_;
    case ChunkDataField::FrameTimeStamp:
        return timeStamp_;
    case ChunkDataField::FrameEncoderPosition16:
    case ChunkDataField::FrameEncoderPosition32:
        // Only the low 16 bits fit the return type, so both encoder ids answer the
        // FrameEncoderPosition16 part.
        return static_cast<uint16_t>(encoderPosition_);
    case ChunkDataField::FrameInputStatus:
        return inputStatus_;
    case ChunkDataField::FrameBurstNumber:
        return burstNumber_;
    case ChunkDataField::FrameSequencerPage:
        return sequencerPage_;
    case ChunkDataField::FrameRawStream:
    case ChunkDataField::LineNumber:
    case ChunkDataField::LineEncoderPosition16:
    case ChunkDataField::LineEncoderPosition32:
    case ChunkDataField::LineInputStatus:
        throw InvalidOperationException(L"Unsupported field.");
    }
    // Reached only for a value outside the enumeration, since every named id returns or throws
    // above.
    throw ArgumentException::FromSentence(L"Invalid ChunkDataField id.");
}

} // namespace CVynUSB3
