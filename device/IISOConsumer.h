#pragma once

#include "device/PacketHeader.h"

#include <cstdint>

namespace CVynUSB3 {

// What the streaming transport feeds: one video source per stream index.
// OnPacket runs on the collector thread only, under the dispatch mutex.
class IISOConsumer {
public:
    virtual ~IISOConsumer() = default;

    // Whether several frames are assembled at once (more than one USB port).
    virtual void SetMultiFrameAssembly(bool multiFrame) = 0;
    // One packet: its header, the index of the port that carried it and its
    // 1020 payload bytes (a pointer into the transfer buffer).
    virtual void OnPacket(const PacketHeader& header, uint8_t portIndex, const uint8_t* payload) = 0;
    virtual void SetPacketMode(uint8_t packetMode) = 0;
};

} // namespace CVynUSB3
