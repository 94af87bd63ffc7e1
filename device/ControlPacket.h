#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3::ControlPacket {

// Request and response packets of the control channel: IEEE 1394
// asynchronous-transaction quadlets, little-endian, one packet per transfer.

enum TransactionCode : uint32_t {
    kWriteQuadletRequest = 0,
    kWriteBlockRequest = 1,
    kWriteResponse = 2,
    kReadQuadletRequest = 4,
    kReadBlockRequest = 5,
    kReadQuadletResponse = 6,
    kReadBlockResponse = 7,
};

constexpr size_t kHeaderBytes = 16;        // q0..q3 of a response
constexpr size_t kWriteResponseBytes = 12; // q0..q2
constexpr size_t kReadQuadletResponseBytes = 16;
constexpr size_t kWriteBlockOverheadBytes = 24; // 20 header bytes and the final quadlet
constexpr uint32_t kTransportErrorCode = 255;

constexpr size_t QuadletsFor(size_t bytes) { return (bytes + 3) / 4; }
constexpr size_t WriteBlockRequestBytes(size_t n) { return (QuadletsFor(n) + 6) * 4; }
constexpr size_t ReadBlockResponseBytes(size_t n) { return (QuadletsFor(n) + 4) * 4; }

constexpr uint32_t HeaderQuadlet(uint32_t label, uint32_t tcode)
{
    return ((label & 63u) << 10) | 0x100u | ((tcode & 0xFu) << 4);
}

uint32_t LoadQuadlet(const uint8_t* bytes, size_t index);
void StoreQuadlet(uint8_t* bytes, size_t index, uint32_t value);

std::vector<uint8_t> WriteQuadlet(uint8_t label, uint32_t address, uint32_t value);
std::vector<uint8_t> WriteBlock(uint8_t label, uint32_t address, const uint8_t* data, size_t n);
std::vector<uint8_t> ReadQuadlet(uint8_t label, uint32_t address);
std::vector<uint8_t> ReadBlock(uint8_t label, uint32_t address, size_t n);

inline uint32_t TransactionCodeOf(uint32_t q0) { return (q0 >> 4) & 0xFu; }
inline uint32_t LabelBitsOf(uint32_t q0) { return q0 & 0xFC00u; }
inline uint32_t RCodeOf(uint32_t q1) { return (q1 >> 12) & 0xFu; }

// The response tcode a request expects, or -1 for a request tcode the channel does not send.
int ExpectedResponseCode(uint32_t requestCode);

} // namespace CVynUSB3::ControlPacket
