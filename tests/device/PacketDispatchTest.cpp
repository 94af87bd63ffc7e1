#include "StreamingSupport.h"

#include "device/TransferThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace VynDeviceTest;

void PutWord(TransferBuffer& buffer, size_t at, uint32_t word)
{
    std::memcpy(buffer.Data() + at, &word, sizeof word);
}

uint32_t WordAt(TransferBuffer& buffer, size_t at)
{
    uint32_t word;
    std::memcpy(&word, buffer.Data() + at, sizeof word);
    return word;
}

// Version-1 header: valid, stream, frame id, counter.
constexpr uint32_t Header(uint32_t stream, uint32_t frame, uint32_t counter)
{
    return 0x80000000u | stream << 24 | frame << 16 | counter;
}

TEST(PacketDispatch, WholePacketsOfKnownStreamsReachTheirConsumersOnce)
{
    // Two whole packets and a tail that is not one.
    TransferBuffer buffer(2 * 1024 + 600, {}, 1);
    buffer.SetReceived(buffer.Size());
    PutWord(buffer, 0, Header(0, 7, 0));
    PutWord(buffer, 1024, Header(1, 7, 1)); // names a stream without a consumer
    PutWord(buffer, 2048, Header(0, 7, 2)); // in the tail
    buffer.Data()[4] = 0x5A;

    StreamShared shared;
    shared.deviceFamily = 8;
    RecordingConsumer consumer;
    shared.consumers = {&consumer};
    DispatchTransfer(shared, buffer);

    const std::vector<SeenPacket> seen = consumer.Packets();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frameId, 7);
    EXPECT_EQ(seen[0].port, 1);
    EXPECT_EQ(seen[0].firstPayloadWord & 0xFF, 0x5Au);
    EXPECT_EQ(shared.packetsDropped.load(), 1u);
    EXPECT_EQ(WordAt(buffer, 0), 0u) << "a dispatched header is cleared";

    DispatchTransfer(shared, buffer);
    EXPECT_EQ(consumer.Count(), 1u) << "a packet is handed out once";

    buffer.ZeroHeaderWords();
    EXPECT_EQ(WordAt(buffer, 1024), 0u);
    EXPECT_EQ(WordAt(buffer, 2048), Header(0, 7, 2)) << "the tail is no packet";
}

TEST(PacketDispatch, AStopEndsTheDispatchOfATransfer)
{
    TransferBuffer buffer(2 * 1024, {}, 0);
    buffer.SetReceived(buffer.Size());
    PutWord(buffer, 0, Header(0, 1, 0));
    PutWord(buffer, 1024, Header(0, 1, 1));
    StreamShared shared;
    shared.deviceFamily = 8;
    RecordingConsumer consumer;
    shared.consumers = {&consumer};
    shared.stop.store(true);
    DispatchTransfer(shared, buffer);
    EXPECT_EQ(consumer.Count(), 0u);
}

bool AllBytesAre(TransferBuffer& buffer, size_t from, size_t to, uint8_t value)
{
    return std::all_of(buffer.Data() + from, buffer.Data() + to, [value](uint8_t b) { return b == value; });
}

// Storage is not cleared byte by byte at a start; what the collector reads
// must read as empty all the same.
TEST(PacketDispatch, FreshStorageShowsNoPacketAndAShortPacketNoEarlierBytes)
{
    constexpr size_t kSize = 384 * 1024 + 100;
    TransferBuffer buffer(kSize, {}, 0);
    EXPECT_TRUE(AllBytesAre(buffer, 0, kSize, 0));

    std::memset(buffer.Data(), 0xAB, kSize); // an earlier transfer's bytes
    buffer.ZeroPacketTail(1500);
    EXPECT_TRUE(AllBytesAre(buffer, 1500, 2048, 0));
    EXPECT_EQ(buffer.Data()[1499], 0xAB);
    EXPECT_EQ(buffer.Data()[2048], 0xAB);

    buffer.ZeroPacketTail(4096); // ends on a packet boundary: nothing to clear
    EXPECT_EQ(buffer.Data()[4096], 0xAB);
    buffer.ZeroPacketTail(kSize - 50); // in the tail that is no packet: up to the end only
    EXPECT_TRUE(AllBytesAre(buffer, kSize - 50, kSize, 0));
    EXPECT_EQ(buffer.Data()[kSize - 51], 0xAB);
}

} // namespace
