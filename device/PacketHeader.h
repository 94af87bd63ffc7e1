#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The decoded header word of one 1024-byte streaming packet. Families 8, 9,
// 27 and 28 stream with version 1 (packet counter, frame id), every other
// family with version 0 (start-of-frame flag).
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

    static uint8_t VersionOfFamily(uint32_t deviceFamily) noexcept;
    // Decodes the word and clears it in the transfer buffer, so that the
    // packet reads as empty when the buffer comes back.
    static PacketHeader Decode(uint32_t& word, uint32_t deviceFamily) noexcept;
};

} // namespace CVynUSB3
