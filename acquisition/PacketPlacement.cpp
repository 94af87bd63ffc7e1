/*
 * Writes one packet's payload into the image part or the chunk part of its frame, either appended
 * at the cursor or at a numbered slot. Flush packets end a frame: their trailer is parsed, the
 * rest of the part is zeroed and the frame is marked flushed.
 */
#include "acquisition/PacketPlacement.h"

#include <array>
#include <cstring>

namespace CVynUSB3 {
namespace {

// The last 4 payload bytes of an image flush packet: the partial counter, then the flushed frame
// number.
constexpr size_t kFlushTrailerOffset = kPacketPayloadBytes - 4;

uint16_t LoadU16(const uint8_t* bytes) noexcept
{
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

BasicBuffer& PartOf(Buffer& frame, const PacketHeader& header) noexcept
{
    return header.chunk ? frame.GetChunkPart() : static_cast<BasicBuffer&>(frame);
}

void WriteSlot(BasicBuffer& part, const uint8_t* bytes, int64_t slot, SlotTally* tally)
{
    if (tally == nullptr || tally->Claim(slot))
        part.WriteAt(bytes, kPacketPayloadBytes, slot);
}

// Zeros from slot `first` to the end of the part; a negative first slot zeros nothing.
void ZeroFromSlot(BasicBuffer& part, int64_t first, SlotTally* tally)
{
    if (tally == nullptr) {
        part.FillAt(0, kPacketPayloadBytes, first);
        return;
    }
    static constexpr std::array<uint8_t, kPacketPayloadBytes> kZeros{};
    if (first < 0)
        return;
    // The zero slots go through Claim too, so a slot that already holds data is not overwritten.
    for (uint64_t slot = static_cast<uint64_t>(first); slot < tally->SlotCount(); ++slot)
        WriteSlot(part, kZeros.data(), static_cast<int64_t>(slot), tally);
}

} // namespace

void PlaceSequentialPacket(Buffer& frame, const PacketHeader& header, PacketPayload payload, uint8_t packetMode)
{
    BasicBuffer& part = PartOf(frame, header);
    if (!header.flush) {
        part.Append(payload.data(), payload.size());
        return;
    }
    // Below mode 2 the flush packet holds only the counter, so nothing is appended.
    if (packetMode < 2) {
        frame.SetPartialCounter(LoadU16(payload.data()));
    } else if (header.chunk) {
        part.Append(payload.data(), payload.size());
    } else {
        part.Append(payload.data(), kFlushTrailerOffset);
        frame.SetPartialCounter(LoadU16(payload.data() + kFlushTrailerOffset));
        frame.SetFlushedFrameNumber(LoadU16(payload.data() + kFlushTrailerOffset + 2));
    }
    part.FillRemaining(0);
    frame.SetFlushed(true);
}

void PlaceNumberedFlush(Buffer& frame, const PacketHeader& header, BasicBuffer& part, int64_t slot,
                        PacketPayload payload, uint8_t packetMode, SlotTally* tally)
{
    if (packetMode < 2) {
        frame.SetPartialCounter(LoadU16(payload.data()));
        ZeroFromSlot(part, slot, tally);
    } else {
        // A copy, so the trailer can be cleared without touching the packet's payload.
        std::array<uint8_t, kPacketPayloadBytes> last;
        std::memcpy(last.data(), payload.data(), last.size());
        if (!header.chunk) {
            frame.SetPartialCounter(LoadU16(last.data() + kFlushTrailerOffset));
            std::memset(last.data() + kFlushTrailerOffset, 0, 4);
        }
        WriteSlot(part, last.data(), slot, tally);
        // The slots after the flush packet's own slot are zeroed.
        ZeroFromSlot(part, slot + 1, tally);
    }
    frame.SetFlushed(true);
}

} // namespace CVynUSB3
