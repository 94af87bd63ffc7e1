#include "device/PacketHeader.h"

namespace CVynUSB3 {

uint8_t PacketHeader::VersionOfFamily(uint32_t deviceFamily) noexcept
{
    switch (deviceFamily) {
    case 8:
    case 9:
    case 27:
    case 28:
        return 1;
    default:
        return 0;
    }
}

PacketHeader PacketHeader::Decode(uint32_t& word, uint32_t deviceFamily) noexcept
{
    PacketHeader header;
    header.raw = word;
    header.version = VersionOfFamily(deviceFamily);
    if (header.version == 0) {
        header.valid = (word & 0xFFEEu) == 0x00A0u;
        header.startOfFrame = (word & 1u) != 0;
        header.chunk = (word & 0x10u) != 0;
        header.streamIndex = static_cast<uint8_t>(word >> 16);
        header.flush = (word & (1u << 24)) != 0;
    } else {
        header.valid = (word & (1u << 31)) != 0;
        header.packetCounter = static_cast<uint16_t>(word);
        header.frameId = static_cast<uint8_t>(word >> 16);
        header.streamIndex = static_cast<uint8_t>((word >> 24) & 0xFu);
        header.flush = (word & (1u << 29)) != 0;
        header.chunk = (word & (1u << 30)) != 0;
    }
    word = 0;
    return header;
}

} // namespace CVynUSB3
