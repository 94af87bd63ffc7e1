// What the camera sends, pinned: the pixels of every coding and flip, the
// chunk part, and the packets of whole and flushed frames. Faster ways of
// making them must send the very same bytes.

#include "sim/PacketWriter.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <array>

using namespace CVynUSB3::Sim;

namespace {

// One FNV-1a step: the value is XORed in whole, then multiplied by the 64-bit FNV prime. A 32-bit
// value such as a port number therefore mixes in as a single step, not byte by byte.
uint64_t Fnv(uint64_t hash, uint32_t value)
{
    hash ^= value;
    return hash * 1099511628211ull;
}

// Starts from the FNV offset basis and folds in each byte in order. A change to any byte, or a
// reordering, changes the hash.
uint64_t Fnv(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = Fnv(hash, b);
    return hash;
}

// Turns on the chunk part with the given fields and raw-stream byte count, leaving every other
// setting at its default.
StreamSettings WithChunk(uint64_t mask, uint32_t rawStreamBytes)
{
    StreamSettings settings;
    settings.chunk.enabled = true;
    settings.chunk.fieldMask = mask;
    settings.chunk.rawStreamBytes = rawStreamBytes;
    return settings;
}

// Each of the 18 codings is rendered at 12 by 5 under all four flips. The 72 hashes pin the exact
// bytes, so any change to rendering or flipping shows up here.
TEST(SimStreamContents, EveryCodingAndFlipKeepsItsPixels)
{
    struct Case {
        uint8_t coding;
        std::array<uint64_t, 4> hashes; // by flip
    };
    const Case cases[] = {
        {StreamCoding::Mono8, {0x3887bc55f248eaf0ull, 0x3a32a45ae9a7c99aull, 0xbe6f33a5a522df70ull, 0x34770a41d0128f1aull}},
        {StreamCoding::YUV411, {0xddbeeaa173cc7120ull, 0x905af04b25096232ull, 0x588136b486368cacull, 0xd0a9ac506d139f0aull}},
        {StreamCoding::YUV422, {0x374f12a90a796690ull, 0x75a0d4efa86158eaull, 0x956b522618af6d34ull, 0x2dca670d819937faull}},
        {StreamCoding::YUV444, {0xcf1778e135f9a7f1ull, 0xaa19d721f2cc7f55ull, 0x065c2c4af6691339ull, 0xe3a718b74d547dc5ull}},
        {StreamCoding::RGB24, {0x861a847ba2f6eb61ull, 0x8a15ddc287a4b089ull, 0xbab75ff46befa451ull, 0xee2a8eef674c5ce1ull}},
        {StreamCoding::Mono16, {0xa98a6e315b530ff5ull, 0x34705d871895ed29ull, 0x9c71c26cbdbdccb9ull, 0xfd459b3a272b2b45ull}},
        {StreamCoding::RGB48, {0x4e608592c53effc2ull, 0xbd7faf2b72b1a4deull, 0xa92abea676b8dc2eull, 0x4f776b8334831f3aull}},
        {StreamCoding::SignedMono8, {0x870f9caadca6e7f0ull, 0x509e339ac086649aull, 0x0b735526f5fb8270ull, 0xea4b15c3dab3af1aull}},
        {StreamCoding::SignedRGB48, {0x992a7d9e73fd15f5ull, 0x43d737673280b929ull, 0x6139d4da818b26b9ull, 0x791828da4b073145ull}},
        {StreamCoding::Raw8, {0xa8fb2a51ceb82083ull, 0xd271a731ff55d593ull, 0x145e044b78a2c1afull, 0xe11e5da374978defull}},
        {StreamCoding::Raw16, {0xcfa96f61682b39c0ull, 0x040dcea398aa8c70ull, 0x644af431af1d9628ull, 0xe0ed2650cba5c7f0ull}},
        {StreamCoding::Mono12, {0x305a2d2ec9fd807cull, 0xa42c50f7fdb83c2dull, 0x3adc3548dd8f61dcull, 0x809158c3deaf3c6dull}},
        {StreamCoding::Raw12, {0xd16c7175c11bfe65ull, 0x5fabfda448253616ull, 0x9b78f0e5f58924e5ull, 0x355f2b85da4a4a76ull}},
        {StreamCoding::Float32, {0x800a1d3d39bcb3dbull, 0x9e188695b2cd93d3ull, 0x7b7b731f096f14c7ull, 0xee69faf4f00b0e8full}},
        {StreamCoding::BGR24, {0xe612b527fbcc2c39ull, 0x48b34eb0309c7349ull, 0x75eb276d8b48b571ull, 0x1e6aefe51beba389ull}},
        {StreamCoding::BGRA32, {0xff314a17c8329afeull, 0x38f2c301237a76aeull, 0x70699e031d1bbfdaull, 0x7423c6ed2760620aull}},
        {StreamCoding::ARGB32, {0x3b4e16c99801b4c9ull, 0xa293c972629f1515ull, 0x6d8d3bd9a874803dull, 0xecdf5c2eebb1f019ull}},
        {StreamCoding::RGB24Planar, {0x73fb6e419d0ea45dull, 0xe43dd5f1c86f5211ull, 0xf0a17d3058743129ull, 0xcefc1f649906b155ull}},
    };
    for (const Case& c : cases)
        for (uint8_t flip = 0; flip < 4; ++flip) {
            StreamSettings settings;
            settings.width = 12;
            settings.height = 5;
            settings.colorCoding = c.coding;
            settings.flip = flip;
            EXPECT_EQ(Fnv(TestPattern::RenderImage(settings, 1, 7)), c.hashes[flip])
                << "coding " << int(c.coding) << " flip " << int(flip);
        }
}

// The same settings and facts, rendered with only the fourth argument changed from 5 to 2, are
// pinned to two different hashes.
TEST(SimStreamContents, TheChunkPartKeepsItsRecordsAndFields)
{
    StreamSettings settings = WithChunk(ChunkBit::LineNumber | ChunkBit::LineInputStatus | ChunkBit::FrameNumber |
                                            ChunkBit::FrameTimeStamp | ChunkBit::FrameRawStream,
                                        7);
    settings.width = 12;
    settings.height = 5;
    // The fields follow the order that EachChunkFieldCarriesItsFact traces: time stamp, encoder
    // position, inputs, burst number, page.
    const ChunkFacts facts{0x1234, 0x00056789, 0x0005, 7, 2};
    EXPECT_EQ(Fnv(TestPattern::RenderChunk(settings, 1, 7, 5, facts)), 0x0985fcb0a0cdb562ull);
    EXPECT_EQ(Fnv(TestPattern::RenderChunk(settings, 1, 7, 2, facts)), 0x100a1c4fc31edeeaull);
}

// Each field carries its fact of the frame's start, in the camera's order:
// per line its number, the encoder position's low half, the inputs and the
// high half; then the frame's number, time stamp, encoder low half,
// inputs, burst number, page and encoder high half.
TEST(SimStreamContents, EachChunkFieldCarriesItsFact)
{
    // Every line field and every frame field except the raw stream is selected, and the raw-stream
    // byte count is 0.
    StreamSettings settings =
        WithChunk(ChunkBit::LineNumber | ChunkBit::LineEncoderPosition16 | ChunkBit::LineInputStatus |
                      ChunkBit::LineEncoderPosition32 | ChunkBit::FrameNumber | ChunkBit::FrameTimeStamp |
                      ChunkBit::FrameEncoderPosition16 | ChunkBit::FrameInputStatus | ChunkBit::FrameBurstNumber |
                      ChunkBit::FrameSequencerPage | ChunkBit::FrameEncoderPosition32,
                  0);
    settings.width = 8;
    settings.height = 2;
    // The encoder position 0x00056789 is expected split into a low half 0x6789 and a high half
    // 0x0005, placed apart in each record.
    const ChunkFacts facts{0xBEEF, 0x00056789, 0x0009, 3, 0xFFFF};
    // Two lines of four fields each give 8 words, then 7 frame fields, 15 in all. The frame number
    // 0x0102 is the low 16 bits of the frame argument 0x10102.
    const std::vector<uint16_t> expected = {0, 0x6789, 0x0009, 0x0005, 1, 0x6789, 0x0009, 0x0005,
                                            0x0102, 0xBEEF, 0x6789, 0x0009, 3, 0xFFFF, 0x0005};
    const std::vector<uint8_t> chunk = TestPattern::RenderChunk(settings, 0, 0x10102, 2, facts);
    // Fifteen 16-bit fields make 30 bytes, with nothing between or after them.
    ASSERT_EQ(chunk.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(chunk[2 * i] | chunk[2 * i + 1] << 8, expected[i]) << "field " << i;
}

TEST(SimStreamContents, WholeAndFlushedFramesKeepTheirPackets)
{
    struct Case {
        const char* name;
        uint8_t headerVersion;
        uint8_t packetMode;
        uint32_t partsTaken;
        PortSpread spread;
        size_t packets;
        uint64_t hash; // of every packet's port and bytes, in order
    };
    // Setting every bit of partsTaken gives a whole frame of 14 packets under either header
    // version. Smaller counts give flushed frames with fewer packets, and 0 still yields 2.
    const Case cases[] = {
        {"version 0, whole", 0, 0, 0xFFFFFFFFu, PortSpread::Packets, 14, 0x5aabf994e6e5ce92ull},
        {"version 1, whole", 1, 0, 0xFFFFFFFFu, PortSpread::Packets, 14, 0x1458258ac0c1367aull},
        {"version 1, flushed, mode 0", 1, 0, 3, PortSpread::Packets, 7, 0x1b101d7ce6cb8809ull},
        {"version 1, flushed, mode 2, frames spread", 1, 2, 3, PortSpread::Frames, 6, 0x62c9174732347b9cull},
        {"version 0, flushed, mode 2", 0, 2, 3, PortSpread::Packets, 6, 0x99efd26ec05d977cull},
        {"version 1, nothing taken, mode 2", 1, 2, 0, PortSpread::Packets, 2, 0x4e92d18311690773ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamSettings settings =
            WithChunk(ChunkBit::LineNumber | ChunkBit::LineInputStatus | ChunkBit::FrameNumber | ChunkBit::FrameRawStream,
                      300);
        settings.width = 160;
        settings.height = 40;
        settings.colorCoding = StreamCoding::Mono16;
        settings.headerVersion = c.headerVersion;
        settings.packetMode = c.packetMode;
        settings.combinerSize = 8;
        settings.spread = c.spread;
        settings.packetsPerPortTurn = 2;
        // 65534 is two below the limit of the 16-bit version-1 header counter, so the third
        // counter value from the start wraps to 0.
        settings.counterStart = 65534;
        PacketWriter writer(settings, 2);
        FramePackets packets;
        // The hash below covers every packet's port and all of its StreamPacketSize bytes, in
        // order.
        writer.WriteFrame(1, 5, c.partsTaken, packets, ChunkFacts{0x1234, 0x00056789, 0x0005, 5, 1});
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < packets.Count(); ++i) {
            // The port is hashed as one step ahead of the packet's bytes, so the same bytes sent
            // through the other port would change the hash.
            hash = Fnv(hash, packets.GetPort(i));
            for (size_t b = 0; b < StreamPacketSize; ++b)
                hash = Fnv(hash, packets.GetPacket(i)[b]);
        }
        EXPECT_EQ(packets.Count(), c.packets);
        EXPECT_EQ(hash, c.hash);
    }
}

} // namespace
