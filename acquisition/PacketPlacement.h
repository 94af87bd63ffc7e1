#pragma once

#include "device/IISOConsumer.h"

#include <cstdint>

namespace CVynUSB3 {

class BasicBuffer;
class Buffer;
class SlotTally;

// Where one packet's payload goes in the frame it belongs to. The frame
// combiner's packet mode (its version byte) decides what a flush packet
// carries: below 2 only the partial counter; from 2 on also payload bytes,
// and image packets end with the partial counter and the flushed frame number.

// Sequential packets (version 0 headers): appended at the part's cursor.
void PlaceSequentialPacket(Buffer& frame, const PacketHeader& header, PacketPayload payload, uint8_t packetMode);

// Numbered packets (version 1 headers): written to the slot that the port's
// widened packet counter names. With a tally (the part's), each slot is
// written and counted once.
void PlaceNumberedPacket(Buffer& frame, const PacketHeader& header, uint8_t portIndex, PacketPayload payload,
                         uint8_t packetMode, SlotTally* tally);

} // namespace CVynUSB3
