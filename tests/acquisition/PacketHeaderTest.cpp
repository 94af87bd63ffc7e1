/*
 * Tests PacketHeader::Decode against a table of header words and families. Each case fixes the
 * expected flags, stream index, frame id and packet counter, and each decode must also zero the
 * word it read while keeping the original in raw. A second overload decodes in place from the
 * first four bytes of a transfer packet.
 */
#include "device/PacketHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace CVynUSB3;

namespace {

constexpr uint32_t kVersion0Family = 1;
constexpr uint32_t kVersion1Family = 8;

struct Expected {
    uint32_t word;
    uint32_t family;
    bool valid;
    bool startOfFrame;
    bool flush;
    bool chunk;
    uint8_t stream;
    uint8_t frameId;
    uint16_t counter;
};

} // namespace

TEST(PacketHeader, DecodesBothVersionsAndClearsTheWordItRead)
{
    // The family changes what a word means: 0x010000B0 reports flush under families 1 and 18 but
    // not under 5 or 22.
    const Expected cases[] = {
        {0x000000A1, kVersion0Family, true, true, false, false, 0, 0, 0},
        {0x000000A2, kVersion0Family, false, false, false, false, 0, 0, 0},
        {0x010000B0, kVersion0Family, true, false, true, true, 0, 0, 0},
        {0x010000B0, 5, true, false, false, true, 0, 0, 0},
        {0x010000B0, 22, true, false, false, true, 0, 0, 0},
        {0x010000B0, 18, true, false, true, true, 0, 0, 0},
        {0xFE0300A0, kVersion0Family, true, false, false, false, 3, 0, 0}, // bits 31..25 ignored
        {0xE1050010, kVersion1Family, true, false, true, true, 1, 5, 16},
        {0xE1050010, 28, true, false, true, true, 1, 5, 16},
        {0x61050010, kVersion1Family, false, false, false, false, 0, 0, 0},
        {0x9F12FFFF, 27, true, false, false, false, 15, 0x12, 0xFFFF}, // bit 28 ignored
        {0x000000A1, kVersion1Family, false, false, false, false, 0, 0, 0},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " family " << std::dec << c.family);
        uint32_t word = c.word;
        const PacketHeader h = PacketHeader::Decode(word, c.family);
        EXPECT_EQ(word, 0u);
        EXPECT_EQ(h.raw, c.word);
        // Version 1 is expected only for families 8, 9, 27 and 28; every other family decodes as
        // version 0.
        EXPECT_EQ(h.version, (c.family == 8 || c.family == 9 || c.family == 27 || c.family == 28) ? 1 : 0);
        EXPECT_EQ(h.valid, c.valid);
        EXPECT_EQ(h.startOfFrame, c.startOfFrame);
        EXPECT_EQ(h.flush, c.flush);
        EXPECT_EQ(h.chunk, c.chunk);
        EXPECT_EQ(h.streamIndex, c.stream);
        EXPECT_EQ(h.frameId, c.frameId);
        EXPECT_EQ(h.packetCounter, c.counter);
    }
}

// Under the same family the nonzero invalid word 0x000000A1 is expected to report version 1, but
// an all-zero word reports version 0.
TEST(PacketHeader, AZeroWordIsAnEmptyPacket)
{
    uint32_t word = 0;
    const PacketHeader h = PacketHeader::Decode(word, kVersion1Family);
    EXPECT_FALSE(h.valid);
    EXPECT_EQ(h.version, 0);
}

TEST(PacketHeader, DecodesTheLittleEndianWordOfATransferBufferInPlace)
{
    std::array<uint8_t, kStreamPacketBytes> packet{};
    packet.fill(0x5A);
    // The bytes are stored low byte first, so they decode as 0xE1050010, the same word as the
    // table case with counter 16.
    const uint8_t header[4] = {0x10, 0x00, 0x05, 0xE1};
    std::memcpy(packet.data(), header, 4);
    const PacketHeader h = PacketHeader::Decode(packet.data(), kVersion1Family);
    EXPECT_EQ(h.raw, 0xE1050010u);
    EXPECT_EQ(h.packetCounter, 16);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    EXPECT_EQ(packet[4], 0x5A); // the payload is left alone
}
