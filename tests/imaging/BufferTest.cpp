/*
 * Tests the frame buffer. One part holds an optional file header followed by the image body; a
 * second part holds chunk data behind the host's chunk header. Part sizes come from the image
 * descriptor and from the chunk arguments given to the constructor. The helpers build descriptors
 * and a host header enabling frame number and time stamp, and FillImage writes packets slot by
 * slot until the image part is full. The tests cover sizing, fullness, Begin, copies by option
 * flags, chunk-part replacement, conversion with flip and rotation, byte comparison, chunk
 * parsing, locked-memory accounting and frame id distance.
 */
#include "imaging/BmpHeader.h"
#include "imaging/Buffer.h"
#include "imaging/LockedMemory.h"
#include "imaging/PixelConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace CVynUSB3;

namespace {

// Packet size for FillImage; a 2500-byte body takes three slots of it.
constexpr size_t kPacket = 1020;

ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding,
                         ImageFormat format = ImageFormat::Raw)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, format);
    return descriptor;
}

// Frame number and time stamp after the host's header: 4 bytes from the camera.
Array<uint8_t> FrameFieldsHeader()
{
    // Two 16-bit fields follow this header, so the frames built with it pass 4 as the chunk
    // payload size.
    return ChunkData::Header(ChunkDataFieldMask(ChunkDataField::FrameNumber) |
                                 ChunkDataFieldMask(ChunkDataField::FrameTimeStamp),
                             0, 0)
        .ToBytes();
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// Writes every packet of the image part by slot, as frame assembly does.
void FillImage(Buffer& frame, uint8_t seed)
{
    const auto packet = Pattern(kPacket, seed);
    // Uses the base IsFull, which looks at the image part alone; Buffer::IsFull also waits for the
    // chunk part.
    for (int64_t slot = 0; !frame.BasicBuffer::IsFull(); ++slot)
        frame.WriteAt(packet.data(), kPacket, slot);
}

} // namespace

TEST(Buffer, PartsAreSizedByTheDescriptorAndTheChunkLayout)
{
    struct Case {
        ImageDescriptor descriptor;
        size_t body;
    };
    // Line bytes are the width times the bytes per pixel, with any fraction dropped. YUV411 at
    // width 5 gives 7.5, kept as 7, so two lines take 14; a zero width gives an empty body.
    const Case cases[] = {
        {Describe(640, 480, ColorCoding::Mono8), 640 * 480},
        {Describe(641, 3, ColorCoding::Raw12), 961 * 3},          // 1.5 bytes per pixel, half byte lost
        {Describe(5, 2, ColorCoding::YUV411), 7 * 2},
        {Describe(4, 2, ColorCoding::RGB48), 24 * 2},
        {Describe(5, 2, ColorCoding::RGB24Planar), 5 * 2 * 3},    // three planes
        {Describe(1, 1, ColorCoding::Float32), 4},
        {Describe(0, 480, ColorCoding::Mono16), 0},
    };
    const Array<uint8_t> chunkHeader = FrameFieldsHeader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor.ColorCoding.GetText());
        // No file header and 4 chunk payload bytes, so the body starts at the base and the chunk
        // part holds the host header plus 4 bytes.
        Buffer frame(c.descriptor, Array<uint8_t>{}, 4, chunkHeader);
        EXPECT_EQ(frame.GetPayloadSize(), c.body);
        EXPECT_EQ(frame.GetHeaderSize(), 0u);
        EXPECT_EQ(frame.GetChunkPart().GetHeaderSize(), ChunkData::kHeaderSize);
        EXPECT_EQ(frame.GetChunkPart().GetPayloadSize(), 4u);
        EXPECT_EQ(frame.GetChunkPart().ToArray(true)[1], 'H');
        EXPECT_EQ(frame.GetDescriptor(), c.descriptor);
        EXPECT_EQ(frame.GetFrameId(), 0);
        EXPECT_EQ(frame.GetPartialCounter(), 0u);
        EXPECT_EQ(frame.GetFlushedFrameNumber(), 0u);
        EXPECT_FALSE(frame.GetFlushed());
        EXPECT_EQ(frame.GetFlipMode(), FlipMode::None);
        EXPECT_EQ(frame.GetRotateMode(), RotateMode::None);
    }

    // A converted frame carries its file header in front of the body.
    const ImageDescriptor bitmap = Describe(5, 2, ColorCoding::Mono8, ImageFormat::Bitmap);
    Buffer converted(bitmap);
    // The Bitmap format puts the file header in front of the body. The body is 16 because each
    // 5-byte row is padded to 8, BMP rows being padded to multiples of 4 bytes, and there are two
    // rows.
    EXPECT_EQ(converted.GetHeaderSize(), 1078u);
    EXPECT_EQ(converted.GetPayloadSize(), 16u);
    const Array<uint8_t> header = BuildBmpHeader(bitmap);
    // The header is already written at construction, byte for byte as BuildBmpHeader makes it.
    EXPECT_TRUE(std::equal(header.begin(), header.end(), converted.GetBase()));
    // The one-argument constructor gives no chunk part at all.
    EXPECT_EQ(converted.GetChunkPart().GetSize(), 0u);
}

TEST(Buffer, FullOnlyWhenImageAndChunkPartsAreFull)
{
    const ImageDescriptor descriptor = Describe(100, 25, ColorCoding::Mono8); // 2500 bytes: 3 packets
    Buffer frame(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    FillImage(frame, 1);
    EXPECT_TRUE(frame.BasicBuffer::IsFull());
    // The image part is full but no chunk bytes have arrived, so the frame as a whole is not full.
    EXPECT_FALSE(frame.IsFull());
    const uint8_t fields[4] = {0x34, 0x12, 0x78, 0x56};
    // Append returns how many bytes it took, here all 4.
    EXPECT_EQ(frame.GetChunkPart().Append(fields, sizeof(fields)), 4u);
    EXPECT_TRUE(frame.IsFull());

    // Without chunk data the image part alone decides.
    Buffer plain(descriptor, Array<uint8_t>{}, 0, Array<uint8_t>{});
    // With a zero-sized chunk part, only the image part decides fullness, and an unwritten image
    // is not full.
    EXPECT_FALSE(plain.IsFull());
    FillImage(plain, 1);
    EXPECT_TRUE(plain.IsFull());
}

TEST(Buffer, BeginStartsAFreshFrameInBothParts)
{
    const ImageDescriptor descriptor = Describe(100, 25, ColorCoding::Mono8);
    Buffer frame(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    FillImage(frame, 1);
    frame.GetChunkPart().Append("abcd", 4);
    frame.ExtendPacketCounter(1, 7);
    frame.GetChunkPart().ExtendPacketCounter(0, 3);
    frame.SetPartialCounter(9);
    frame.SetFlushedFrameNumber(12);
    frame.SetFlushed(true);

    // Sets frame id 200 and partial counter 1. It clears written counts, cursors, packet counters
    // and the flushed state in both parts.
    frame.Begin(200, 1);
    EXPECT_EQ(frame.GetFrameId(), 200);
    EXPECT_EQ(frame.GetPartialCounter(), 1u);
    EXPECT_EQ(frame.GetFlushedFrameNumber(), 0u);
    EXPECT_FALSE(frame.GetFlushed());
    EXPECT_EQ(frame.GetBytesWritten(), 0u);
    EXPECT_EQ(frame.GetChunkPart().GetBytesWritten(), 0u);
    // The chunk cursor goes back to the payload start, just past the header it keeps.
    EXPECT_EQ(frame.GetChunkPart().GetCursor(), frame.GetChunkPart().GetPayload());
    EXPECT_EQ(frame.GetPacketCounters()[1], BasicBuffer::kNoPacketCounter);
    EXPECT_EQ(frame.GetChunkPart().GetPacketCounters()[0], BasicBuffer::kNoPacketCounter);
    // The host's chunk header survives every new frame.
    EXPECT_EQ(frame.GetChunkPart().GetBase()[0], 'C');
    EXPECT_FALSE(frame.IsFull());
}

TEST(Buffer, CopiesTakeWhatTheOptionsAsk)
{
    const ImageDescriptor descriptor = Describe(100, 25, ColorCoding::Raw8);
    // A 3-byte header {1, 2, 3} sits in front of the body, and the copies below must keep it.
    Buffer source(descriptor, Array<uint8_t>{1, 2, 3}, 4, FrameFieldsHeader());
    source.Begin(42, 5);
    source.SetFlushedFrameNumber(77);
    source.SetFlushed(true);
    source.SetFlipMode(FlipMode::Vertical);
    source.SetRotateMode(RotateMode::R270);
    FillImage(source, 9);
    // Frame number 1 and time stamp 2, low byte first.
    source.GetChunkPart().Append("\x01\x00\x02\x00", 4);

    struct Case {
        uint32_t options;
        bool pixels;
        bool chunk;
    };
    // Each case gives the option bits and whether the body and the chunk data should come across.
    for (const Case& c : {Case{0, false, false}, Case{Buffer::kCopyPixels, true, false},
                          Case{Buffer::kCopyChunkData, false, true}, Case{Buffer::kCopyAll, true, true}}) {
        SCOPED_TRACE(c.options);
        // Id, counters, flushed state, orientation, descriptor and header bytes are copied
        // whatever the options; only the body and the chunk part depend on them.
        const Buffer copy(source, c.options);
        EXPECT_EQ(copy.GetFrameId(), 42);
        EXPECT_EQ(copy.GetPartialCounter(), 5u);
        EXPECT_EQ(copy.GetFlushedFrameNumber(), 77u);
        EXPECT_TRUE(copy.GetFlushed());
        EXPECT_EQ(copy.GetFlipMode(), FlipMode::Vertical);
        EXPECT_EQ(copy.GetRotateMode(), RotateMode::R270);
        EXPECT_EQ(copy.GetDescriptor(), descriptor);
        EXPECT_EQ(copy.GetHeaderSize(), 3u);
        EXPECT_EQ(copy.GetBase()[2], 3);
        EXPECT_EQ(copy.GetPayloadSize(), 2500u);
        // Without kCopyPixels the body is sized but left zero, so the copy does not count as full.
        EXPECT_EQ(copy.GetPayload()[1], c.pixels ? source.GetPayload()[1] : 0);
        EXPECT_EQ(copy.BasicBuffer::IsFull(), c.pixels);
        // ContentEquals needs both parts equal, so only kCopyAll matches the source.
        EXPECT_EQ(copy.ContentEquals(source), c.pixels && c.chunk);
        if (c.chunk) {
            EXPECT_EQ(copy.GetChunkData().GetTimeStamp(), 2);
        } else {
            // Without kCopyChunkData the copy has no chunk part at all, not an empty one of the
            // same size.
            EXPECT_EQ(copy.GetChunkPart().GetSize(), 0u);
            EXPECT_EQ(copy.GetChunkData().GetFields().Count(), 0u);
        }
    }
}

// The chunk part of a converted frame is replaced by the raw frame's, as it
// stands: bytes, count and cursor. Frames of one pool keep their allocation.
TEST(Buffer, ChunkPartIsReplacedByACopyOfAnother)
{
    const ImageDescriptor descriptor = Describe(16, 4, ColorCoding::Mono8);
    Buffer raw(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    // Three of the 4 bytes: frame number 42 is whole, and the time stamp has only its low byte.
    raw.GetChunkPart().Append("\x2A\x00\x10", 3);

    Buffer processed(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    const uint8_t* allocation = processed.GetChunkPart().GetBase();
    const uint64_t allocated = LockedMemory::GetAllocatedBytes();
    processed.CopyChunkPart(raw);
    // The parts have equal sizes, so the bytes go into the existing allocation and no locked
    // memory is added.
    EXPECT_EQ(processed.GetChunkPart().GetBase(), allocation);
    EXPECT_EQ(LockedMemory::GetAllocatedBytes(), allocated);
    EXPECT_EQ(processed.GetChunkPart().GetBytesWritten(), 3u);
    // The copied count of 3 marks the part as incomplete, so parsing throws just as it would on
    // the source.
    EXPECT_THROW(processed.GetChunkData(), InvalidOperationException);
    processed.GetChunkPart().Append("\x27", 1);
    // The fourth byte completes the time stamp: 0x27 after 0x10 reads 0x2710, which is 10000.
    EXPECT_EQ(processed.GetChunkData().GetFrameNumber(), 42);
    EXPECT_EQ(processed.GetChunkData().GetTimeStamp(), 10000);

    // Parts of other sizes: the copy takes the source's layout.
    Buffer none(descriptor, Array<uint8_t>{}, 0, Array<uint8_t>{});
    none.CopyChunkPart(processed);
    // A frame whose chunk part had size 0 takes the source's header, its 4-byte payload and its
    // cursor, 4 bytes in.
    EXPECT_EQ(none.GetChunkPart().GetHeaderSize(), ChunkData::kHeaderSize);
    EXPECT_EQ(none.GetChunkPart().GetPayloadSize(), 4u);
    EXPECT_EQ(none.GetChunkPart().GetCursor() - none.GetChunkPart().GetPayload(), 4);
    EXPECT_EQ(none.GetChunkData().GetTimeStamp(), 10000);
    // A source with no chunk part leaves the copy with none, and parsing then yields no fields.
    processed.CopyChunkPart(Buffer(descriptor));
    EXPECT_EQ(processed.GetChunkPart().GetSize(), 0u);
    EXPECT_EQ(processed.GetChunkData().GetFields().Count(), 0u);
}

// Slices of a raw frame convert with the frame's own flip and rotation; a
// converted frame is re-oriented into another frame buffer.
TEST(Buffer, ConvertsWithItsOwnOrientationAndReorientsConvertedFrames)
{
    Buffer raw(Describe(12, 6, ColorCoding::Mono8));
    FillImage(raw, 5);
    raw.SetFlipMode(FlipMode::Horizontal);
    raw.SetRotateMode(RotateMode::R90);
    const ImageDescriptor output =
        Bitmap::GetOutputDescriptor(raw.GetDescriptor(), RotateMode::R90, ImageFormat::Bitmap);
    const ConstImageView source{raw.GetPayload(), raw.GetPayloadSize(), raw.GetDescriptor()};

    std::vector<uint8_t> expected(output.BodySize);
    // Reference: all 6 lines converted at once with the same flip and rotation.
    ConvertImage(source, {expected.data(), expected.size(), output}, 0, 6, FlipMode::Horizontal, RotateMode::R90);
    Buffer converted(output);
    raw.ConvertLines({converted.GetPayload(), converted.GetPayloadSize()}, output, 0, 4);
    raw.ConvertLines({converted.GetPayload(), converted.GetPayloadSize()}, output, 4, 2);
    EXPECT_EQ(std::vector<uint8_t>(converted.GetPayload(), converted.GetPayload() + output.BodySize), expected);

    // Turned back by a quarter turn the other way, and mirrored: the frame as
    // converted with the combined orientation.
    const ImageDescriptor upright =
        Bitmap::GetOutputDescriptor(raw.GetDescriptor(), RotateMode::None, ImageFormat::Bitmap);
    Buffer turned(upright);
    // A quarter turn the other way brings the frame back to the upright layout.
    converted.CopyConvertRegion(turned, RotateMode::R270);
    Buffer mirrored(upright);
    // The horizontal flip undoes the flip of raw, so the result matches a conversion with neither
    // flip nor rotation.
    turned.CopyConvert(mirrored, FlipMode::Horizontal);
    std::vector<uint8_t> original(upright.BodySize);
    ConvertImage(source, {original.data(), original.size(), upright}, 0, 6, FlipMode::None, RotateMode::None);
    EXPECT_EQ(std::vector<uint8_t>(mirrored.GetPayload(), mirrored.GetPayload() + upright.BodySize), original);
    // A flip-only copy from the quarter-turned frame into the upright-sized one is refused.
    EXPECT_THROW(converted.CopyConvert(turned, FlipMode::None), Exception);
}

TEST(Buffer, ContentEqualsComparesBothPartsByteForByte)
{
    const ImageDescriptor descriptor = Describe(100, 25, ColorCoding::Mono8);
    Buffer a(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    Buffer b(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    FillImage(a, 3);
    FillImage(b, 3);
    EXPECT_TRUE(a.ContentEquals(b));
    // One chunk byte in b only, so the chunk parts differ.
    b.GetChunkPart().Append("x", 1);
    EXPECT_FALSE(a.ContentEquals(b));
    a.GetChunkPart().Append("x", 1);
    EXPECT_TRUE(a.ContentEquals(b));
    // Flips the lowest bit of the last body byte, index 2499 of 2500.
    a.GetPayload()[2499] ^= 1;
    EXPECT_FALSE(a.ContentEquals(b));

    // Parts of different sizes never compare equal.
    Buffer shorter(Describe(100, 24, ColorCoding::Mono8), Array<uint8_t>{}, 4, FrameFieldsHeader());
    // 24 lines make a 2400-byte body against 2500.
    EXPECT_FALSE(shorter.ContentEquals(b));
}

TEST(Buffer, OnlyRawFramesTakeFlipAndRotation)
{
    // Raw8 counts as raw, so both settings are accepted.
    Buffer raw(Describe(8, 8, ColorCoding::Raw8));
    raw.SetFlipMode(FlipMode::Diagonal);
    raw.SetRotateMode(RotateMode::R90);
    EXPECT_EQ(raw.GetFlipMode(), FlipMode::Diagonal);
    EXPECT_EQ(raw.GetRotateMode(), RotateMode::R90);

    for (ImageFormat format : {ImageFormat::Bitmap, ImageFormat::Tiff}) {
        SCOPED_TRACE(ToText(format));
        Buffer converted(Describe(8, 8, ColorCoding::BGR24, format));
        try {
            converted.SetFlipMode(FlipMode::Horizontal);
            ADD_FAILURE() << "flip accepted";
        } catch (const InvalidOperationException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Cannot set flip mode for non-raw buffers.");
        }
        try {
            converted.SetRotateMode(RotateMode::R180);
            ADD_FAILURE() << "rotation accepted";
        } catch (const InvalidOperationException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Cannot set rotate mode for non-raw buffers.");
        }
        // The refused settings leave both modes at None.
        EXPECT_EQ(converted.GetFlipMode(), FlipMode::None);
        EXPECT_EQ(converted.GetRotateMode(), RotateMode::None);
    }
}

TEST(Buffer, ChunkDataOnlyFromACompleteChunkPart)
{
    const ImageDescriptor descriptor = Describe(100, 25, ColorCoding::Mono8);
    Buffer frame(descriptor, Array<uint8_t>{}, 4, FrameFieldsHeader());
    try {
        // None of the 4 chunk bytes are written yet.
        frame.GetChunkData();
        ADD_FAILURE() << "incomplete chunk part parsed";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"No chunk data found in this buffer.");
    }
    frame.GetChunkPart().Append("\x2A\x00", 2);
    // Two bytes are still short of 4; the whole part must be written before parsing.
    EXPECT_THROW(frame.GetChunkData(), InvalidOperationException);
    // Little-endian 0x2710, which is 10000.
    frame.GetChunkPart().Append("\x10\x27", 2);
    const ChunkData data = frame.GetChunkData();
    EXPECT_EQ(data.GetFrameNumber(), 42);
    EXPECT_EQ(data.GetTimeStamp(), 10000);

    // A chunk part sized short of what its header announces parses only what is there.
    Buffer shortPart(descriptor, Array<uint8_t>{}, 2, FrameFieldsHeader());
    // Only 2 payload bytes exist while the header enables two fields, so the time stamp reads 0.
    shortPart.GetChunkPart().Append("\x2A\x00", 2);
    EXPECT_EQ(shortPart.GetChunkData().GetFrameNumber(), 42);
    EXPECT_EQ(shortPart.GetChunkData().GetTimeStamp(), 0);

    // No chunk data at all: an empty result, not an error.
    Buffer plain(descriptor, Array<uint8_t>{}, 0, Array<uint8_t>{});
    // A frame with no chunk part parses to an empty result.
    EXPECT_EQ(plain.GetChunkData().GetFields().Count(), 0u);
}

TEST(Buffer, PoolOfFramesShowsInTheWorkingSetFigures)
{
    LockedMemory::Scope scope;
    const uint64_t minimum = LockedMemory::GetWorkingSetMinimum();
    const size_t page = LockedMemory::GetPageSize();
    const ImageDescriptor descriptor = Describe(1024, 768, ColorCoding::Mono16);
    {
        // Image part and chunk part are separate page-rounded allocations.
        Buffer frame(descriptor, Array<uint8_t>{}, 40, FrameFieldsHeader());
        // The image of 1024 × 768 × 2 bytes is rounded up to whole pages, and the chunk part adds
        // one page for its header and 40 bytes.
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum + LockedMemory::RoundToPages(1024 * 768 * 2) + page);
        // kCopyPixels brings no chunk part, so only a second image allocation is added.
        const Buffer copy(frame, Buffer::kCopyPixels);
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(),
                  minimum + 2 * LockedMemory::RoundToPages(1024 * 768 * 2) + page);
    }
    // Leaving the block frees both frames, and the minimum returns to where it started.
    EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum);
}

TEST(FrameIdDistance, WrapsAroundInOneSignedByte)
{
    struct Case {
        uint8_t a, b;
        int16_t distance;
    };
    // The distance is a − b taken mod 256 as a signed byte. For example, 5 − 250 = −245 becomes
    // 11, 128 − 0 = 128 wraps to −128, and 0 − 129 = −129 wraps to 127.
    const Case cases[] = {
        {5, 250, 11}, {250, 5, -11}, {128, 0, -128}, {127, 0, 127}, {0, 0, 0},
        {0, 255, 1},  {255, 0, -1},  {0, 128, -128}, {0, 129, 127}, {64, 0, 64}, {0, 64, -64},
    };
    for (const Case& c : cases) {
        // The int casts print the bytes as numbers rather than characters.
        SCOPED_TRACE(testing::Message() << int{c.a} << " - " << int{c.b});
        EXPECT_EQ(FrameIdDistance(c.a, c.b), c.distance);
    }
}
