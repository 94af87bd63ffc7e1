/*
 * Decodes a packet's 32-bit header word in one of two layouts chosen by the camera family, and
 * marks it valid when its marker bits match. It zeroes the word or the header bytes so the same
 * header is not decoded again.
 */
#include "device/PacketHeader.h"

#include <cstring>

namespace CVynUSB3 {
namespace {

// Families whose frame combiner does not flush: a set flush bit is noise.
bool IgnoresFlush(uint32_t familyCode)
{
    switch (familyCode) {
    case 5: case 6: case 15: case 16: case 17: case 19: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

void DecodeVersion1(uint32_t word, PacketHeader& header)
{
    if ((word & 0x80000000u) == 0)
        return;
    header.valid = true;
    header.streamIndex = static_cast<uint8_t>((word >> 24) & 0x0Fu);
    header.flush = (word & 0x20000000u) != 0;
    header.chunk = (word & 0x40000000u) != 0;
    header.frameId = static_cast<uint8_t>(word >> 16);
    header.packetCounter = static_cast<uint16_t>(word);
}

void DecodeVersion0(uint32_t word, PacketHeader& header)
{
    // Bits 0 and 4 are masked out, so the low 16 bits must read 0xA0 apart from those flags. For
    // example, 0x00B1 passes with chunk and start of frame set.
    if ((word & 0xFFEEu) != 0x00A0u)
        return;
    header.valid = true;
    header.streamIndex = static_cast<uint8_t>(word >> 16);
    header.chunk = (word & 0x10u) != 0;
    header.startOfFrame = (word & 0x1u) != 0;
    header.flush = (word & 0x01000000u) != 0;
}

} // namespace

uint8_t PacketHeaderVersion(uint32_t familyCode)
{
    switch (familyCode) {
    case 8: case 9: case 27: case 28:
        return 1;
    default:
        return 0;
    }
}

PacketHeader PacketHeader::Decode(uint32_t& word, uint32_t familyCode)
{
    PacketHeader header;
    header.raw = word;
    // A zero word yields an invalid header and is left as it is.
    if (header.raw == 0)
        return header;
    word = 0;
    header.version = PacketHeaderVersion(familyCode);
    if (header.version == 1)
        DecodeVersion1(header.raw, header);
    else
        DecodeVersion0(header.raw, header);
    if (header.valid && IgnoresFlush(familyCode))
        header.flush = false;
    return header;
}

PacketHeader PacketHeader::Decode(uint8_t* packet, uint32_t familyCode)
{
    // The header is read little-endian, and its bytes are zeroed whether or not it was valid.
    uint32_t word = uint32_t{packet[0]} | uint32_t{packet[1]} << 8 | uint32_t{packet[2]} << 16 |
                    uint32_t{packet[3]} << 24;
    PacketHeader header = Decode(word, familyCode);
    std::memset(packet, 0, kPacketHeaderBytes);
    return header;
}

} // namespace CVynUSB3
