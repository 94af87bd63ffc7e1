/*
 * These tests check BasicBuffer, a block of optional header bytes followed by a payload that
 * starts zeroed. The payload is filled either in sequence by Append, which moves a cursor, or by
 * packet slot through WriteAt and FillAt, which leave the cursor in place. All writes raise a
 * written-bytes count, and that count decides IsFull. The tests also cover per-port packet
 * counters widened from 16 to 32 bits, Reset, deep and shallow copies, ToArray and Save with its
 * failures. A RawBuffer is checked to carry no header.
 */
#include "core/SystemError.h"
#include "imaging/BasicBuffer.h"
#include "imaging/RawBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace CVynUSB3;

namespace {

// The slot size for packet writes. A 3000-byte payload holds two whole slots (2040 bytes) and 960
// bytes of a third, so the last slot is partial.
constexpr size_t kPacket = 1020;

// Bytes are seed + i*7, truncated to 8 bits; seed 3 gives 3, 10, 17 and so on. The content varies,
// so a copy at the wrong offset shows up against the zeroed payload.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Copies only the payload, so comparisons ignore the header bytes in front of it.
std::vector<uint8_t> PayloadOf(const BasicBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetPayload(), buffer.GetPayload() + buffer.GetPayloadSize());
}

} // namespace

TEST(BasicBuffer, LayoutOfHeaderAndPayload)
{
    const Array<uint8_t> header{'B', 'M', 1, 2};
    BasicBuffer buffer(3000, header);
    EXPECT_EQ(buffer.GetHeaderSize(), 4u);
    EXPECT_EQ(buffer.GetPayloadSize(), 3000u);
    EXPECT_EQ(buffer.GetSize(), 3004u);
    // The payload starts right after the four header bytes, and the cursor starts at the payload,
    // not at the base.
    EXPECT_EQ(buffer.GetPayload(), buffer.GetBase() + 4);
    EXPECT_EQ(buffer.GetCursor(), buffer.GetPayload());
    EXPECT_EQ(buffer.GetBase()[0], 'B');
    EXPECT_EQ(buffer.GetBase()[3], 2);
    EXPECT_EQ(PayloadOf(buffer), std::vector<uint8_t>(3000, 0));
    EXPECT_EQ(buffer.GetPacketCounters().Count(), 0u);
    EXPECT_FALSE(buffer.IsFull());

    // Nothing to fill: full from the start, and writes are harmless.
    BasicBuffer empty(0, size_t{0});
    // A part of size zero with no header has a null base, is full at once, and every write or fill
    // reports 0 bytes.
    EXPECT_TRUE(empty.IsFull());
    EXPECT_EQ(empty.GetBase(), nullptr);
    const auto bytes = Pattern(kPacket, 1);
    EXPECT_EQ(empty.Append(bytes.data(), kPacket), 0u);
    EXPECT_EQ(empty.WriteAt(bytes.data(), kPacket, 0), 0u);
    EXPECT_EQ(empty.FillAt(0, kPacket, 0), 0u);
    EXPECT_EQ(empty.FillRemaining(0), 0u);
    EXPECT_EQ(empty.ToArray(true).Count(), 0u);

    // A RawBuffer keeps the creator context pointer and transfer index it is given, and it has no
    // header.
    RawBuffer transfer(16384, &buffer, 3);
    EXPECT_EQ(transfer.GetHeaderSize(), 0u);
    EXPECT_EQ(transfer.GetPayloadSize(), 16384u);
    EXPECT_EQ(transfer.GetTransferIndex(), 3);
    EXPECT_EQ(transfer.GetCreatorContext(), &buffer);
}

TEST(BasicBuffer, AppendStopsAtTheEndAndFillRemainingCompletes)
{
    BasicBuffer buffer(3000, size_t{0});
    const auto first = Pattern(2940, 3);
    // 2940 bytes fit, which leaves 60 bytes of room.
    EXPECT_EQ(buffer.Append(first.data(), first.size()), 2940u);
    EXPECT_EQ(buffer.GetCursor(), buffer.GetPayload() + 2940);

    const auto second = Pattern(100, 9);
    // The 100-byte append is cut to the 60 remaining bytes: 2940 + 60 = 3000. The return value is
    // the number of bytes actually copied.
    EXPECT_EQ(buffer.Append(second.data(), second.size()), 60u);
    EXPECT_TRUE(buffer.IsFull());
    EXPECT_EQ(buffer.Append(second.data(), second.size()), 0u);
    EXPECT_EQ(buffer.GetBytesWritten(), 3000u);
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 60);
    EXPECT_EQ(PayloadOf(buffer), expected);

    buffer.Reset();
    EXPECT_EQ(buffer.Append(first.data(), 1000), 1000u);
    // FillRemaining fills from the cursor to the end, 3000 - 1000 = 2000 bytes, and moves the
    // cursor to the end.
    EXPECT_EQ(buffer.FillRemaining(0xEE), 2000u);
    EXPECT_TRUE(buffer.IsFull());
    EXPECT_EQ(buffer.GetCursor(), buffer.GetPayload() + 3000);
    EXPECT_EQ(buffer.GetPayload()[999], first[999]);
    EXPECT_EQ(buffer.GetPayload()[1000], 0xEE);
    EXPECT_EQ(buffer.GetPayload()[2999], 0xEE);
}

TEST(BasicBuffer, SlotWritesAreBoundedAndCountedEveryTime)
{
    const auto packet = Pattern(kPacket, 5);
    struct Case {
        int64_t slot;
        size_t written;
    };
    // A 3000-byte part holds two whole packets and 960 bytes of the last one.
    const Case cases[] = {
        {0, 1020},        {1, 1020}, {2, 960}, {3, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0},
        {INT64_MAX, 0},   // the offset does not fit
        {INT64_MIN, 0},
    };
    // Each case uses a fresh buffer with a 16-byte header, so writes do not add up across cases
    // and the header can be checked as untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        BasicBuffer buffer(3000, size_t{16});
        // The write goes to payload offset slot*1020. Slot 2 starts at 2040 and gets 960 bytes,
        // and slot 3 starts at 3060, past the end. Negative slots and slots whose offset overflows
        // write nothing.
        EXPECT_EQ(buffer.WriteAt(packet.data(), kPacket, c.slot), c.written);
        EXPECT_EQ(buffer.GetBytesWritten(), c.written);
        // Slot writes count bytes but never move the cursor.
        EXPECT_EQ(buffer.GetCursor(), buffer.GetPayload());
        auto expected = std::vector<uint8_t>(3000, 0);
        // Only written cases build an expected copy, which also keeps the offset product from
        // overflowing for the extreme slots.
        if (c.written != 0)
            std::copy(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(c.written),
                      expected.begin() + c.slot * static_cast<int64_t>(kPacket));
        EXPECT_EQ(PayloadOf(buffer), expected);
        // Slot offsets are measured from the payload, so the header stays zero.
        EXPECT_EQ(std::vector<uint8_t>(buffer.GetBase(), buffer.GetPayload()), std::vector<uint8_t>(16, 0));
    }

    // Zero-fill from a slot to the end of the part.
    const Case fills[] = {{0, 3000}, {1, 1980}, {2, 960}, {3, 0}, {-1, 0}, {INT64_MAX, 0}};
    for (const Case& c : fills) {
        SCOPED_TRACE(c.slot);
        BasicBuffer buffer(3000, size_t{0});
        // FillAt fills from the slot's offset to the end of the part, not one packet: slot 1 fills
        // 3000 - 1020 = 1980 bytes.
        EXPECT_EQ(buffer.FillAt(0xAB, kPacket, c.slot), c.written);
        EXPECT_EQ(buffer.GetBytesWritten(), c.written);
        const auto payload = PayloadOf(buffer);
        // Bytes before start must stay zero and bytes from start on must equal 0xAB. For slot 3
        // and beyond, start is 3000 and the whole payload stays zero.
        const size_t start = 3000 - c.written;
        EXPECT_EQ(std::count(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(start), 0), start);
        EXPECT_EQ(std::count(payload.begin() + static_cast<std::ptrdiff_t>(start), payload.end(), 0xAB),
                  c.written);
    }

    // A part that ends exactly at a slot boundary has no slot 2.
    BasicBuffer exact(2 * kPacket, size_t{0});
    // Slot 2 begins at offset 2040, which equals the size, so nothing is filled or written.
    EXPECT_EQ(exact.FillAt(1, kPacket, 2), 0u);
    EXPECT_EQ(exact.WriteAt(packet.data(), kPacket, 2), 0u);
}

TEST(BasicBuffer, DuplicatePacketsNeverOverrunThePart)
{
    const auto packet = Pattern(kPacket, 11);
    BasicBuffer buffer(3000, size_t{0});
    // Duplicates complete a part early: the count passes the size.
    for (int64_t slot : {0, 1, 1, 2, 0})
        buffer.WriteAt(packet.data(), kPacket, slot);
    // Each duplicate adds to the count: 5040 is past 3000, so the part reads full although slot
    // contents were only overwritten.
    EXPECT_EQ(buffer.GetBytesWritten(), 1020u + 1020 + 1020 + 960 + 1020);
    EXPECT_TRUE(buffer.IsFull());

    // With the count past the size there is no room left to append into.
    EXPECT_EQ(buffer.Append(packet.data(), kPacket), 0u);
    // Append gets its room from the count, so it copies nothing and the cursor stays at the
    // payload start.
    EXPECT_EQ(buffer.GetCursor(), buffer.GetPayload());

    // Appends that repeat after slot writes stop at the payload end.
    BasicBuffer mixed(3000, size_t{0});
    EXPECT_EQ(mixed.Append(packet.data(), kPacket), 1020u);
    EXPECT_EQ(mixed.Append(packet.data(), kPacket), 1020u);
    EXPECT_EQ(mixed.WriteAt(packet.data(), kPacket, 0), 1020u);
    // The slot write raised the count to 3060, so this append finds no room.
    EXPECT_EQ(mixed.Append(packet.data(), kPacket), 0u);
    EXPECT_EQ(mixed.GetCursor(), mixed.GetPayload() + 2040);
    // FillRemaining measures from the cursor, not the count: 3000 - 2040 = 960.
    EXPECT_EQ(mixed.FillRemaining(0), 960u);
}

TEST(BasicBuffer, PacketCountersWidenPerPortAndResetToUnseen)
{
    // A one-byte payload is enough; only the counters are under test.
    BasicBuffer buffer(1, size_t{0});
    struct Step {
        uint8_t port;
        uint16_t counter;
        int32_t slot;
    };
    // Each step gives a port's 16-bit counter and the widened 32-bit value. When the low half
    // drops below the port's last one, the high half goes up: 65535 then 0 gives 65536, and port 2
    // going from 5 to 3 gives 65539. Every port keeps its own high half.
    const Step steps[] = {
        {0, 65534, 65534}, {0, 65535, 65535}, {0, 0, 65536},     {0, 1, 65537},
        {2, 65535, -1},    // the first packet of a port read as the one before slot 0
        {2, 0, 0},         {2, 5, 5},         {0, 2, 65538},     {2, 3, 65539},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "port " << int{step.port} << " counter " << step.counter);
        EXPECT_EQ(static_cast<int32_t>(buffer.ExtendPacketCounter(step.port, step.counter)), step.slot);
    }
    // The counter list reaches the highest port seen plus one, and port 1, never used, stays
    // unseen.
    ASSERT_EQ(buffer.GetPacketCounters().Count(), 3u);
    EXPECT_EQ(buffer.GetPacketCounters()[1], BasicBuffer::kNoPacketCounter);

    // The high half wraps at 16 bits too.
    BasicBuffer wrapping(1, size_t{0});
    EXPECT_EQ(wrapping.ExtendPacketCounter(0, 0), 0u);
    // Each lap wraps once, so after 65535 laps the high half is 0xFFFF.
    for (uint32_t lap = 1; lap < 0x10000; ++lap) {
        wrapping.ExtendPacketCounter(0, 0x8000);
        wrapping.ExtendPacketCounter(0, 0);
    }
    EXPECT_EQ(wrapping.GetPacketCounters()[0], 0xFFFF0000u);
    EXPECT_EQ(wrapping.ExtendPacketCounter(0, 0x8000), 0xFFFF8000u);
    // One more wrap brings the 16-bit high half back to 0.
    EXPECT_EQ(wrapping.ExtendPacketCounter(0, 0), 0u);

    // Reset clears the count and sets every counter back to unseen, so counter 0 widens to 0
    // again.
    buffer.WriteAt("x", 1, 0);
    buffer.Reset();
    EXPECT_EQ(buffer.GetBytesWritten(), 0u);
    for (uint32_t counter : buffer.GetPacketCounters())
        EXPECT_EQ(counter, BasicBuffer::kNoPacketCounter);
    EXPECT_EQ(buffer.ExtendPacketCounter(0, 0), 0u);
}

TEST(BasicBuffer, CopiesShareLayoutAndHeaderDeepCopiesShareContent)
{
    BasicBuffer source(3000, Array<uint8_t>{7, 8, 9});
    const auto bytes = Pattern(1500, 2);
    source.Append(bytes.data(), bytes.size());
    source.ExtendPacketCounter(1, 4);

    // A deep copy has its own storage holding the same header and payload, the same count and the
    // same cursor offset. It does not take the packet counters.
    BasicBuffer deep(source, true);
    EXPECT_EQ(deep.ToArray(true), source.ToArray(true));
    EXPECT_EQ(deep.GetBytesWritten(), 1500u);
    EXPECT_EQ(deep.GetCursor() - deep.GetPayload(), 1500);
    EXPECT_NE(deep.GetBase(), source.GetBase());
    EXPECT_EQ(deep.GetPacketCounters().Count(), 0u);

    // A shallow copy takes the header and sizes only. Its payload is zero, and its count and
    // cursor start over.
    BasicBuffer shallow(source, false);
    EXPECT_EQ(shallow.GetHeaderSize(), 3u);
    EXPECT_EQ(shallow.GetBase()[2], 9);
    EXPECT_EQ(PayloadOf(shallow), std::vector<uint8_t>(3000, 0));
    EXPECT_EQ(shallow.GetBytesWritten(), 0u);
    EXPECT_EQ(shallow.GetCursor(), shallow.GetPayload());

    // ToArray(true) puts the three header bytes before the payload, and the unwritten tail past
    // 1500 reads 0.
    const Array<uint8_t> withHeader = source.ToArray(true);
    const Array<uint8_t> payloadOnly = source.ToArray(false);
    ASSERT_EQ(withHeader.Count(), 3003u);
    ASSERT_EQ(payloadOnly.Count(), 3000u);
    EXPECT_EQ(withHeader[0], 7);
    EXPECT_EQ(withHeader[3], bytes[0]);
    EXPECT_EQ(payloadOnly[0], bytes[0]);
    EXPECT_EQ(payloadOnly[1499], bytes[1499]);
    EXPECT_EQ(payloadOnly[1500], 0);
}

TEST(BasicBuffer, SaveWritesHeaderThenPayloadAndReportsFailures)
{
    BasicBuffer buffer(5, Array<uint8_t>{'H', 'D'});
    buffer.Append("abcde", 5);
    // The process id keeps parallel test runs from sharing one file.
    const std::string path = testing::TempDir() + "basic_buffer_" + std::to_string(getpid()) + ".bin";
    buffer.Save(String::FromUtf8(path));
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The file holds the header bytes followed by the payload, with nothing else.
    EXPECT_EQ(content, "HDabcde");
    std::remove(path.c_str());

    // Neither a file that cannot be created nor one that cannot be written
    // (a full disk: refused at once, or only when the buffered bytes are
    // flushed) passes for a saved frame.
    BasicBuffer large(1 << 20, size_t{0});
    const std::vector<std::pair<const BasicBuffer*, std::string>> failures{
        {&buffer, "/nonexistent-folder/frame.bin"}, {&buffer, "/dev/full"}, {&large, "/dev/full"}};
    // Every target must throw a SystemErrorException; a normal return fails the case.
    for (const auto& [source, target] : failures) {
        try {
            source->Save(String::FromUtf8(target));
            ADD_FAILURE() << target << " saved";
        } catch (const SystemErrorException& error) {
            const std::wstring message = error.GetMessage();
            // rfind with position 0 checks that the message starts with the prefix.
            EXPECT_EQ(message.rfind(L"Cannot save the buffer: ", 0), 0u) << target;
        }
    }
}
