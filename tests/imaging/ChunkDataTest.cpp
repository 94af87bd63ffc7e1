/*
 * Tests parsing of chunk data blocks. Each block is the host's 16-byte header, holding the mark,
 * mask, line count and raw stream value, followed by the camera's little-endian 16-bit values:
 * first one record per line, then the frame fields in wire order. Block builds such bytes,
 * ParseExact gives the parser a heap copy of exactly the chosen length, and FieldsOf and TrueBits
 * turn results into vectors for comparison. The cases cover header layout, enabled-only fields,
 * line records, missing marks, truncation, oversized line counts, GetField refusals, and then
 * Size::Fit.
 */
#include "imaging/ChunkData.h"
#include "imaging/Size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace CVynUSB3;

namespace {

uint64_t MaskOf(std::initializer_list<ChunkDataField> fields)
{
    // ORs each field's bit in, so repeated fields change nothing.
    uint64_t mask = 0;
    for (ChunkDataField field : fields)
        mask |= ChunkDataFieldMask(field);
    return mask;
}

// A block as the host and the camera lay it out: the host's 16-byte header,
// then the camera's 16-bit values.
std::vector<uint8_t> Block(uint64_t mask, uint16_t lineCount, uint32_t rawStream,
                           std::initializer_list<uint16_t> values)
{
    const Array<uint8_t> header = ChunkData::Header(mask, lineCount, rawStream).ToBytes();
    std::vector<uint8_t> block(header.begin(), header.end());
    for (uint16_t value : values) {
        // Low byte first, then the high byte.
        block.push_back(static_cast<uint8_t>(value));
        block.push_back(static_cast<uint8_t>(value >> 8));
    }
    return block;
}

// Parses from a heap copy of exactly `size` bytes, so that AddressSanitizer
// catches any read past the end.
ChunkData ParseExact(const std::vector<uint8_t>& block, size_t size)
{
    // For size 0 one byte is allocated, but the parser is told 0, so none may be read.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    // Copies the first size bytes only; size must not exceed the block.
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
    return ChunkData(exact.get(), size);
}

std::vector<ChunkDataField> FieldsOf(const ChunkData& data)
{
    const Array<ChunkDataField> fields = data.GetFields();
    return std::vector<ChunkDataField>(fields.begin(), fields.end());
}

std::vector<size_t> TrueBits(const Array<bool>& bits)
{
    std::vector<size_t> set;
    for (size_t i = 0; i < bits.Count(); ++i)
        if (bits[i])
            set.push_back(i);
    return set;
}

} // namespace

TEST(ChunkDataHeader, WritesTheLayoutAndDropsValuesThatAreNotEnabled)
{
    const uint64_t mask = MaskOf({ChunkDataField::LineNumber, ChunkDataField::FrameRawStream});
    // The mask enables both the line count 0x1234 and the raw stream 0xA1B2C3D4; the last six
    // bytes show them low byte first.
    const Array<uint8_t> bytes = ChunkData::Header(mask, 0x1234, 0xA1B2C3D4).ToBytes();
    const std::vector<uint8_t> expected = {'C', 'H', 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00,
                                           0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Without a line field the count is dropped; without FrameRawStream the value.
    const ChunkData::Header frameOnly(MaskOf({ChunkDataField::FrameNumber}), 77, 0xFFFFFFFF);
    EXPECT_EQ(frameOnly.GetLineCount(), 0u);
    EXPECT_EQ(frameOnly.GetRawStream(), 0u);
}

TEST(ChunkDataParse, FrameFieldsInWireOrderWithTheHighHalfOfTheEncoder)
{
    // Every frame field enabled; the wire order differs from the id order:
    // the high encoder half comes last.
    const uint64_t mask = MaskOf({ChunkDataField::FrameNumber, ChunkDataField::FrameTimeStamp,
                                  ChunkDataField::FrameEncoderPosition16, ChunkDataField::FrameEncoderPosition32,
                                  ChunkDataField::FrameInputStatus, ChunkDataField::FrameBurstNumber,
                                  ChunkDataField::FrameSequencerPage, ChunkDataField::FrameRawStream});
    // Wire order: number, time stamp, low encoder half, input status, burst, sequencer page, then
    // the high encoder half last.
    const auto block = Block(mask, 0, 0xCAFE0001, {101, 202, 0x1234, 0x0005, 303, 404, 0x0001});
    const ChunkData data = ParseExact(block, block.size());

    EXPECT_EQ(data.GetFrameNumber(), 101);
    EXPECT_EQ(data.GetTimeStamp(), 202);
    // The high half 0x0001 goes 16 bits above the low half 0x1234.
    EXPECT_EQ(data.GetEncoderPosition(), 0x00011234u);
    // Status 5 sets bits 0 and 2 of a 16-entry array.
    EXPECT_EQ(TrueBits(data.GetInputStatus()), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(data.GetInputStatus().Count(), 16u);
    EXPECT_EQ(data.GetBurstNumber(), 303);
    EXPECT_EQ(data.GetSequencerPage(), 404);
    // The raw stream comes from the header, not from the values.
    EXPECT_EQ(data.GetRawStream(), 0xCAFE0001u);
    EXPECT_EQ(data.GetLines().Count(), 0u);

    // Both encoder ids answer the low half; the raw stream is not a 16-bit field.
    EXPECT_EQ(data.GetField(ChunkDataField::FrameEncoderPosition16), 0x1234);
    EXPECT_EQ(data.GetField(ChunkDataField::FrameEncoderPosition32), 0x1234);
    EXPECT_EQ(data.GetField(ChunkDataField::FrameNumber), 101);
    EXPECT_EQ(data.GetField(ChunkDataField::FrameTimeStamp), 202);
    // GetField answers the raw 16-bit status, 5, not the bit array.
    EXPECT_EQ(data.GetField(ChunkDataField::FrameInputStatus), 5);
    EXPECT_EQ(data.GetField(ChunkDataField::FrameBurstNumber), 303);
    EXPECT_EQ(data.GetField(ChunkDataField::FrameSequencerPage), 404);
}

TEST(ChunkDataParse, OnlyEnabledFieldsAreReadAndTheRestReadZero)
{
    // Frame number and low encoder half only: 4 bytes after the header.
    const auto block = Block(MaskOf({ChunkDataField::FrameNumber, ChunkDataField::FrameEncoderPosition16}), 0, 0,
                             {9, 0xBEEF});
    const ChunkData data = ParseExact(block, block.size());
    EXPECT_EQ(FieldsOf(data),
              (std::vector<ChunkDataField>{ChunkDataField::FrameNumber, ChunkDataField::FrameEncoderPosition16}));
    EXPECT_EQ(data.GetFrameNumber(), 9);
    EXPECT_EQ(data.GetEncoderPosition(), 0xBEEFu);
    EXPECT_EQ(data.GetTimeStamp(), 0);
    EXPECT_EQ(data.GetBurstNumber(), 0);
}

TEST(ChunkDataParse, LineRecordsThenFrameFields)
{
    // Records hold number, low encoder, input status, high encoder, each only
    // when enabled.
    const uint64_t allLines = MaskOf({ChunkDataField::LineNumber, ChunkDataField::LineEncoderPosition16,
                                      ChunkDataField::LineEncoderPosition32, ChunkDataField::LineInputStatus,
                                      ChunkDataField::FrameNumber});
    // Record 0 is number 10, low 0x1111, status 3, high 2; record 1 is 11, 0x2222, 0x8000, 0; then
    // frame number 555.
    const auto block = Block(allLines, 2, 0, {10, 0x1111, 0x0003, 0x0002, 11, 0x2222, 0x8000, 0x0000, 555});
    const ChunkData data = ParseExact(block, block.size());
    ASSERT_EQ(data.GetLines().Count(), 2u);
    EXPECT_EQ(data.GetLines()[0].GetLineNumber(), 10);
    // 0x0002 shifted up 16 bits, ORed with 0x1111.
    EXPECT_EQ(data.GetLines()[0].GetEncoderPosition(), 0x00021111u);
    EXPECT_EQ(TrueBits(data.GetLines()[0].GetInputStatus()), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(data.GetLines()[1].GetLineNumber(), 11);
    EXPECT_EQ(data.GetLines()[1].GetEncoderPosition(), 0x2222u);
    // 0x8000 sets only the top bit, index 15.
    EXPECT_EQ(TrueBits(data.GetLines()[1].GetInputStatus()), (std::vector<size_t>{15}));
    EXPECT_EQ(data.GetFrameNumber(), 555);

    // Number and input status with three lines: 4-byte records, frame fields at 28.
    const auto partial = Block(MaskOf({ChunkDataField::LineNumber, ChunkDataField::LineInputStatus,
                                       ChunkDataField::FrameTimeStamp}),
                               3, 0, {1, 0x10, 2, 0x20, 3, 0x30, 4242});
    // 16 header bytes plus 3 records of 4 bytes reach 28, then the 2-byte time stamp.
    ASSERT_EQ(partial.size(), 30u);
    const ChunkData parsed = ParseExact(partial, partial.size());
    ASSERT_EQ(parsed.GetLines().Count(), 3u);
    EXPECT_EQ(parsed.GetLines()[2].GetLineNumber(), 3);
    EXPECT_EQ(parsed.GetLines()[2].GetRawInputStatus(), 0x30);
    // The encoder halves are not enabled, so they read zero.
    EXPECT_EQ(parsed.GetLines()[2].GetEncoderPosition(), 0u);
    EXPECT_EQ(parsed.GetTimeStamp(), 4242);
    // The frame field is listed ahead of the line fields.
    EXPECT_EQ(FieldsOf(parsed), (std::vector<ChunkDataField>{ChunkDataField::FrameTimeStamp,
                                                             ChunkDataField::LineNumber,
                                                             ChunkDataField::LineInputStatus}));
}

TEST(ChunkDataParse, BlocksWithoutTheMarkAreEmpty)
{
    auto block = Block(MaskOf({ChunkDataField::FrameNumber}), 0, 0, {7});
    // Spoils the second mark byte.
    block[1] = 'X';
    // A wrong mark, a null pointer with a non-zero size and a default object all give the same
    // empty result.
    for (const ChunkData& data : {ParseExact(block, block.size()), ChunkData(nullptr, 100), ChunkData()}) {
        EXPECT_EQ(data.GetFields().Count(), 0u);
        EXPECT_EQ(data.GetLines().Count(), 0u);
        EXPECT_EQ(data.GetFrameNumber(), 0);
        EXPECT_EQ(data.GetMask(), 0u);
    }
}

TEST(ChunkDataParse, TruncatedBlocksParseOnlyWholeValues)
{
    // Two 4-byte line records, then frame number and time stamp: 16 + 8 + 4 bytes.
    const uint64_t mask = MaskOf({ChunkDataField::LineNumber, ChunkDataField::LineEncoderPosition16,
                                  ChunkDataField::FrameNumber, ChunkDataField::FrameTimeStamp});
    const auto block = Block(mask, 2, 0, {1, 0xA1, 2, 0xA2, 900, 901});
    // 16 header bytes plus two 4-byte records plus two 2-byte values.
    ASSERT_EQ(block.size(), 28u);

    struct Case {
        size_t size;
        bool header;
        size_t lines;
        uint16_t frameNumber;
        uint16_t timeStamp;
    };
    // The header needs all 16 bytes, a record needs all 4 of its bytes, and a frame value needs
    // both of its bytes. At 25 bytes two records fit with one byte over, so the frame number still
    // reads 0.
    const Case cases[] = {
        {0, false, 0, 0, 0},  {1, false, 0, 0, 0},  {15, false, 0, 0, 0}, {16, true, 0, 0, 0},
        {19, true, 0, 0, 0},  {20, true, 1, 0, 0},  {23, true, 1, 0, 0},  {24, true, 2, 0, 0},
        {25, true, 2, 0, 0},  {26, true, 2, 900, 0}, {27, true, 2, 900, 0}, {28, true, 2, 900, 901},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const ChunkData data = ParseExact(block, c.size);
        // Short of a full header, the mask and line count both read 0.
        EXPECT_EQ(data.GetMask(), c.header ? mask : 0u);
        EXPECT_EQ(data.GetLineCount(), c.header ? 2u : 0u);
        ASSERT_EQ(data.GetLines().Count(), c.lines);
        for (size_t i = 0; i < c.lines; ++i)
            EXPECT_EQ(data.GetLines()[i].GetEncoderPosition(), 0xA1u + i);
        EXPECT_EQ(data.GetFrameNumber(), c.frameNumber);
        EXPECT_EQ(data.GetTimeStamp(), c.timeStamp);
    }
}

TEST(ChunkDataParse, HostileLineCountIsBoundedByTheBlock)
{
    // The header claims 65535 records of 8 bytes; only one and a half are there.
    const uint64_t mask = MaskOf({ChunkDataField::LineNumber, ChunkDataField::LineEncoderPosition16,
                                  ChunkDataField::LineEncoderPosition32, ChunkDataField::LineInputStatus,
                                  ChunkDataField::FrameNumber});
    // Four enabled line fields make 8-byte records; the 12 value bytes hold one record and half of
    // another.
    const auto block = Block(mask, 0xFFFF, 0, {5, 6, 7, 8, 9, 10});
    const ChunkData data = ParseExact(block, block.size());
    // GetLineCount reports the header's claim, while GetLines holds only the whole records.
    EXPECT_EQ(data.GetLineCount(), 0xFFFFu);
    ASSERT_EQ(data.GetLines().Count(), 1u);
    // Number 5, low 6, status 7, high 8: 8 shifted up 16 bits, ORed with 6.
    EXPECT_EQ(data.GetLines()[0].GetEncoderPosition(), 0x00080006u);
    // The 4 leftover bytes are not taken as the frame number.
    EXPECT_EQ(data.GetFrameNumber(), 0);
}

TEST(ChunkDataGetField, RefusesFieldsThatAreNotFrameValues)
{
    // Every mask bit is set but no values follow, so only the refusals can show.
    const auto block = Block(~uint64_t{0}, 0, 0, {});
    const ChunkData data = ParseExact(block, block.size());
    for (ChunkDataField field : {ChunkDataField::FrameRawStream, ChunkDataField::LineNumber,
                                 ChunkDataField::LineEncoderPosition16, ChunkDataField::LineEncoderPosition32,
                                 ChunkDataField::LineInputStatus}) {
        try {
            data.GetField(field);
            ADD_FAILURE() << "accepted field " << static_cast<int>(field);
        } catch (const InvalidOperationException& error) {
            // FrameRawStream and the line fields are not frame values, so GetField throws
            // InvalidOperationException.
            EXPECT_STREQ(error.GetMessage(), L"Unsupported field.");
        }
    }
    try {
        // An id the enumeration does not accept throws ArgumentException instead.
        data.GetField(static_cast<ChunkDataField>(12));
        ADD_FAILURE() << "accepted id 12";
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Invalid ChunkDataField id.");
        EXPECT_STREQ(error.GetArgumentName(), L"");
    }
}

TEST(SizeFit, KeepsTheAspectRatioInsideTheTarget)
{
    struct Case {
        Size image, target, expected;
    };
    // Both sides are scaled by the smaller ratio. 640×480 into 800×800 uses 800/640 = 1.25, giving
    // 800×600; 3×2 into 10×10 gives a height of 6.67, rounded to 7. A zero in either size gives
    // 0×0, and the last three cases fix the results for values past 32 bits.
    const Case cases[] = {
        {{640, 480}, {800, 800}, {800, 600}},
        {{480, 640}, {800, 800}, {600, 800}},
        {{100, 100}, {50, 80}, {50, 50}},
        {{100, 100}, {80, 50}, {50, 50}},
        {{3, 2}, {10, 10}, {10, 7}},     // 6.67 rounds up
        {{1000, 1}, {10, 10}, {10, 0}},  // 0.01 rounds down
        {{0, 480}, {800, 600}, {0, 0}},
        {{640, 0}, {800, 600}, {0, 0}},
        {{640, 480}, {0, 600}, {0, 0}},
        {{640, 480}, {800, 0}, {0, 0}},
        {{1, 1}, {uint64_t{1} << 32, 1}, {1, 1}},
        {{1, 1}, {(uint64_t{1} << 32) + 5, (uint64_t{1} << 32) + 5}, {5, 5}}, // low 32 bits
        {{UINT64_MAX, 1}, {UINT64_MAX, UINT64_MAX}, {0xFFFFFFFF, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.Width << "x" << c.image.Height << " into " << c.target.Width
                                        << "x" << c.target.Height);
        const Size fitted = Size::Fit(c.image, c.target);
        EXPECT_EQ(fitted.Width, c.expected.Width);
        EXPECT_EQ(fitted.Height, c.expected.Height);
    }
}
