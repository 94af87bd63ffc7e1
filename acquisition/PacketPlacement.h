#pragma once

#include "acquisition/SlotTally.h"
#include "device/IISOConsumer.h"
#include "imaging/Buffer.h"

#include <cstdint>

namespace CVynUSB3 {

// Where one packet's payload goes in the frame it belongs to. The frame
// combiner's packet mode (its version byte) decides what a flush packet
// carries: below 2 only the partial counter; from 2 on also payload bytes,
// and image packets end with the partial counter and the flushed frame number.

// Sequential packets (version 0 headers): appended at the part's cursor.
void PlaceSequentialPacket(Buffer& frame, const PacketHeader& header, PacketPayload payload, uint8_t packetMode);

// Numbered packets (version 1 headers): written to the slot that the port's
// widened packet counter names. With a tally (the part's), each slot is
// written and counted once.
// Inline: it is the path of nearly every packet.
void PlaceNumberedFlush(Buffer& frame, const PacketHeader& header, BasicBuffer& part, int64_t slot,
                        PacketPayload payload, uint8_t packetMode, SlotTally* tally);

inline void PlaceNumberedPacket(Buffer& frame, const PacketHeader& header, uint8_t portIndex, PacketPayload payload,
                                uint8_t packetMode, SlotTally* tally)
{
    BasicBuffer& part = header.chunk ? frame.GetChunkPart() : static_cast<BasicBuffer&>(frame);
    const auto slot =
        static_cast<int64_t>(static_cast<int32_t>(part.ExtendPacketCounter(portIndex, header.packetCounter)));
    if (header.flush)
        PlaceNumberedFlush(frame, header, part, slot, payload, packetMode, tally);
    else if (tally == nullptr || tally->Claim(slot))
        part.WriteAt(payload.data(), payload.size(), slot);
}

} // namespace CVynUSB3
