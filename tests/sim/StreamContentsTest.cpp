// What the camera sends, pinned: the pixels of every coding and flip, the
// chunk part, and the packets of whole and flushed frames. Faster ways of
// making them must send the very same bytes.

#include "sim/PacketWriter.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <array>

using namespace CVynUSB3::Sim;

namespace {

uint64_t Fnv(uint64_t hash, uint32_t value)
{
    hash ^= value;
    return hash * 1099511628211ull;
}

uint64_t Fnv(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = Fnv(hash, b);
    return hash;
}

StreamSettings WithChunk(uint64_t mask, uint32_t rawStreamBytes)
{
    StreamSettings settings;
    settings.chunk.enabled = true;
    settings.chunk.fieldMask = mask;
    settings.chunk.rawStreamBytes = rawStreamBytes;
    return settings;
}

TEST(SimStreamContents, EveryCodingAndFlipKeepsItsPixels)
{
    struct Case {
        uint8_t coding;
        std::array<uint64_t, 4> hashes; // by flip
    };
    const Case cases[] = {
        {StreamCoding::Mono8, {0xbaedc11d23efb907ull, 0x95566f5030df7fdbull, 0x83b70962fbbaf7fbull, 0xe82220cd439c8ddfull}},
        {StreamCoding::YUV411, {0x36e4af90d4a94739ull, 0x1de2cce786a59f52ull, 0xff4f525fe57088f9ull, 0x63460652db3936d6ull}},
        {StreamCoding::YUV422, {0x3232abfcf5d0700eull, 0xef961c2a23a76939ull, 0x6259b07babbf579aull, 0xda570f222d91ac8dull}},
        {StreamCoding::YUV444, {0x3e18af79034a5934ull, 0xc2883a68efc96312ull, 0x476519202363a1fcull, 0xfeb592676867526aull}},
        {StreamCoding::RGB24, {0x3e18af79034a5934ull, 0xc2883a68efc96312ull, 0x476519202363a1fcull, 0xfeb592676867526aull}},
        {StreamCoding::Mono16, {0xc946c1833ba954b3ull, 0x3e6b18980d910d53ull, 0xf1fe7af6268615b3ull, 0x4b651eebb94bf64bull}},
        {StreamCoding::RGB48, {0x85058b54d833f402ull, 0x632512bf4d1fbefaull, 0xa39dd1032867b02eull, 0xc7155a042a0821aeull}},
        {StreamCoding::SignedMono8, {0xbaedc11d23efb907ull, 0x95566f5030df7fdbull, 0x83b70962fbbaf7fbull, 0xe82220cd439c8ddfull}},
        {StreamCoding::SignedRGB48, {0xc946c1833ba954b3ull, 0x3e6b18980d910d53ull, 0xf1fe7af6268615b3ull, 0x4b651eebb94bf64bull}},
        {StreamCoding::Raw8, {0xbaedc11d23efb907ull, 0x95566f5030df7fdbull, 0x83b70962fbbaf7fbull, 0xe82220cd439c8ddfull}},
        {StreamCoding::Raw16, {0xc946c1833ba954b3ull, 0x3e6b18980d910d53ull, 0xf1fe7af6268615b3ull, 0x4b651eebb94bf64bull}},
        {StreamCoding::Mono12, {0xc7b69e74f10df3eeull, 0xf3ce559a1e25d904ull, 0x595d0bbcc4c3be02ull, 0x7d508b075c911540ull}},
        {StreamCoding::Raw12, {0xc7b69e74f10df3eeull, 0xf3ce559a1e25d904ull, 0x595d0bbcc4c3be02ull, 0x7d508b075c911540ull}},
        {StreamCoding::Float32, {0x6e7f72733690535eull, 0x508c1dd9bf163eceull, 0xb44796835dbb759eull, 0x86717b848d98f786ull}},
        {StreamCoding::BGR24, {0x3e18af79034a5934ull, 0xc2883a68efc96312ull, 0x476519202363a1fcull, 0xfeb592676867526aull}},
        {StreamCoding::BGRA32, {0xd2a235c06c79e1b5ull, 0x5ced81e5232a24b1ull, 0xecf020b292701da1ull, 0x1c29c825ef5ed69dull}},
        {StreamCoding::ARGB32, {0xd2a235c06c79e1b5ull, 0x5ced81e5232a24b1ull, 0xecf020b292701da1ull, 0x1c29c825ef5ed69dull}},
        {StreamCoding::RGB24Planar, {0x2b4816da7b8656c8ull, 0xfadea83922c4fb0eull, 0xa60591a4ae3039ecull, 0x49f6283e4842f332ull}},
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

TEST(SimStreamContents, TheChunkPartKeepsItsRecordsAndFields)
{
    StreamSettings settings = WithChunk(ChunkBit::LineNumber | ChunkBit::LineInputStatus | ChunkBit::FrameNumber |
                                            ChunkBit::FrameTimeStamp | ChunkBit::FrameRawStream,
                                        7);
    settings.width = 12;
    settings.height = 5;
    EXPECT_EQ(Fnv(TestPattern::RenderChunk(settings, 1, 7, 5)), 0x3009f85890ecb904ull);
    EXPECT_EQ(Fnv(TestPattern::RenderChunk(settings, 1, 7, 2)), 0xc3aa22fc29c0dd0full);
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
    const Case cases[] = {
        {"version 0, whole", 0, 0, 0xFFFFFFFFu, PortSpread::Packets, 14, 0xcf7e70236e2dcd7full},
        {"version 1, whole", 1, 0, 0xFFFFFFFFu, PortSpread::Packets, 14, 0xf766a32a20771f77ull},
        {"version 1, flushed, mode 0", 1, 0, 3, PortSpread::Packets, 7, 0xf8ef590df59eb0c8ull},
        {"version 1, flushed, mode 2, frames spread", 1, 2, 3, PortSpread::Frames, 6, 0x9d55bb838e77e8d3ull},
        {"version 0, flushed, mode 2", 0, 2, 3, PortSpread::Packets, 6, 0xdb1a0e7d19eccc4bull},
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
        settings.counterStart = 65534;
        PacketWriter writer(settings, 2);
        FramePackets packets;
        writer.WriteFrame(1, 5, c.partsTaken, packets);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < packets.Count(); ++i) {
            hash = Fnv(hash, packets.GetPort(i));
            for (size_t b = 0; b < StreamPacketSize; ++b)
                hash = Fnv(hash, packets.GetPacket(i)[b]);
        }
        EXPECT_EQ(packets.Count(), c.packets);
        EXPECT_EQ(hash, c.hash);
    }
}

} // namespace
