#pragma once

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// A streaming packet: a little-endian 32-bit header word, then the payload.
constexpr size_t kStreamPacketBytes = 1024;
constexpr size_t kPacketHeaderBytes = 4;
constexpr size_t kPacketPayloadBytes = kStreamPacketBytes - kPacketHeaderBytes;

// The decoded header word of one streaming packet. Version 0 carries no frame
// id and no packet counter; version 1 has no start-of-frame flag.
struct PacketHeader {
    uint32_t raw = 0;
    uint8_t version = 0;
    bool valid = false;
    bool startOfFrame = false;
    bool flush = false;
    uint8_t frameId = 0;
    uint16_t packetCounter = 0;
    uint8_t streamIndex = 0;
    bool chunk = false;

    // Decodes the word of a camera of that device family and clears the word
    // in place, so that a transfer buffer that is reused never shows a stale
    // header. A word of 0 is an empty packet: it decodes as not valid.
    static PacketHeader Decode(uint32_t& word, uint32_t familyCode);

    // The same on the first four bytes of a packet in a transfer buffer.
    static PacketHeader Decode(uint8_t* packet, uint32_t familyCode);
};

// 1 for the families whose cameras number packets per frame, else 0.
uint8_t PacketHeaderVersion(uint32_t familyCode);

} // namespace CVynUSB3
