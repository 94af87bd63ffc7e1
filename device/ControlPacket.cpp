/*
 * Builds the control channel's request packets and reads and writes their little-endian quadlets.
 * Each builder zero-fills a buffer through GuardAllocation and stores a three-quadlet header: the
 * label-and-tcode word, a fixed word and the address. Block requests then add a length quadlet,
 * and block writes also add the payload. ExpectedResponseCode gives the response tcode that
 * answers each request tcode.
 */
#include "device/ControlPacket.h"

#include "core/AllocationGuard.h"

#include <cstring>

namespace CVynUSB3::ControlPacket {
namespace {

std::vector<uint8_t> Allocate(size_t bytes)
{
    return GuardAllocation([&] { return std::vector<uint8_t>(bytes, 0); });
}

void StoreHeader(std::vector<uint8_t>& packet, uint8_t label, uint32_t tcode, uint32_t address)
{
    StoreQuadlet(packet.data(), 0, HeaderQuadlet(label, tcode));
    StoreQuadlet(packet.data(), 1, 0x0001FFFFu);
    StoreQuadlet(packet.data(), 2, address);
}

} // namespace

uint32_t LoadQuadlet(const uint8_t* bytes, size_t index)
{
    const uint8_t* q = bytes + index * 4;
    // Byte 0 is the least significant, so the bytes 78 56 34 12 load as 0x12345678.
    return uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
}

void StoreQuadlet(uint8_t* bytes, size_t index, uint32_t value)
{
    uint8_t* q = bytes + index * 4;
    q[0] = static_cast<uint8_t>(value);
    q[1] = static_cast<uint8_t>(value >> 8);
    q[2] = static_cast<uint8_t>(value >> 16);
    q[3] = static_cast<uint8_t>(value >> 24);
}

std::vector<uint8_t> WriteQuadlet(uint8_t label, uint32_t address, uint32_t value)
{
    std::vector<uint8_t> packet = Allocate(20);
    StoreHeader(packet, label, kWriteQuadletRequest, address);
    StoreQuadlet(packet.data(), 3, value);
    return packet;
}

std::vector<uint8_t> WriteBlock(uint8_t label, uint32_t address, const uint8_t* data, size_t n)
{
    // The buffer is rounded up to whole quadlets, plus six: for n = 5, (2 + 6) * 4 = 32 bytes, and
    // the zero fill pads the unused tail.
    std::vector<uint8_t> packet = Allocate(WriteBlockRequestBytes(n));
    StoreHeader(packet, label, kWriteBlockRequest, address);
    // The byte count goes in the upper 16 bits: n = 8 stores 0x00080000.
    StoreQuadlet(packet.data(), 3, static_cast<uint32_t>(n << 16));
    // With n zero, nothing is copied and `data` is never read.
    if (n != 0)
        std::memcpy(packet.data() + 20, data, n);
    return packet;
}

std::vector<uint8_t> ReadQuadlet(uint8_t label, uint32_t address)
{
    std::vector<uint8_t> packet = Allocate(16);
    StoreHeader(packet, label, kReadQuadletRequest, address);
    return packet;
}

std::vector<uint8_t> ReadBlock(uint8_t label, uint32_t address, size_t n)
{
    std::vector<uint8_t> packet = Allocate(20);
    StoreHeader(packet, label, kReadBlockRequest, address);
    StoreQuadlet(packet.data(), 3, static_cast<uint32_t>(n << 16));
    return packet;
}

int ExpectedResponseCode(uint32_t requestCode)
{
    switch (requestCode) {
    case kWriteQuadletRequest:
    case kWriteBlockRequest:
        return kWriteResponse;
    case kReadQuadletRequest:
        return kReadQuadletResponse;
    case kReadBlockRequest:
        return kReadBlockResponse;
    default:
        return -1;
    }
}

} // namespace CVynUSB3::ControlPacket
