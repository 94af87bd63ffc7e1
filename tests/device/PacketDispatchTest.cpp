#include "StreamingSupport.h"

#include "device/TransferThread.h"

#include <gtest/gtest.h>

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

} // namespace
