#pragma once

#include "device/PacketHeader.h"

#include <cstdint>
#include <span>

namespace CVynUSB3 {

using PacketPayload = std::span<const uint8_t, kPacketPayloadBytes>;

// What the streaming transport hands each valid packet to: the consumer of
// one stream index (one camera head). Every call comes from the transport's
// collector thread under its dispatch mutex, so an implementation needs no
// lock of its own for the state these calls touch.
class IISOConsumer {
public:
    virtual ~IISOConsumer() = default;

    // Set at each acquisition start: true when the camera streams over more
    // than one USB port, so that several frames are in assembly at once.
    virtual void SetMultiFrameAssembly(bool multiFrame) = 0;

    // One packet; portIndex is the USB port (and transfer thread) that
    // carried it. The payload is only valid during the call.
    virtual void OnPacket(const PacketHeader& header, uint8_t portIndex, PacketPayload payload) = 0;

    // A transfer on that port failed: its packets, whatever they were, are
    // gone. Comes in order with the packets of the port's other transfers.
    virtual void OnTransferLost(uint8_t portIndex) = 0;

    // The version byte of the camera's frame-combiner peripheral.
    virtual void SetPacketMode(uint8_t packetMode) = 0;
};

} // namespace CVynUSB3
