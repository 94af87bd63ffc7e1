#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace CVynUSB3::Sim {

// The camera's side of the IEEE 1394-style packets of the control channel:
// little-endian quadlets, q0 = destination ID (31..16), label (15..10),
// retry code 01 (9..8), tcode (7..4); q1 = source ID (31..16) and, in
// answers, the rcode (15..12); q2 = the low 32 bits of the offset. The
// zero quadlets stand where 1394 carries its CRCs.
namespace TransactionCode {
inline constexpr uint8_t WriteQuadlet = 0;
inline constexpr uint8_t WriteBlock = 1;
inline constexpr uint8_t WriteResponse = 2;
inline constexpr uint8_t ReadQuadlet = 4;
inline constexpr uint8_t ReadBlock = 5;
inline constexpr uint8_t ReadQuadletResponse = 6;
inline constexpr uint8_t ReadBlockResponse = 7;
} // namespace TransactionCode

struct ControlRequest {
    uint8_t tcode = 0;
    uint8_t label = 0;
    uint16_t sourceId = 0;
    uint32_t address = 0;
    uint32_t quadlet = 0;   // write quadlet: the value
    uint32_t byteCount = 0; // blocks
    std::vector<uint8_t> data; // write block
};

// Accepts only a well-formed request of the four kinds the host sends:
//   write quadlet (tcode 0): q0..q2, value, 0                    20 bytes
//   write block   (tcode 1): q0..q2, n << 16, 0, data padded, 0  ((n + 3) / 4 + 6) x 4 bytes
//   read quadlet  (tcode 4): q0..q2, 0                           16 bytes
//   read block    (tcode 5): q0..q2, n << 16, 0                  20 bytes
// with destination ID 0, retry code 01, q1 = 0x0001FFFF and n > 0.
std::optional<ControlRequest> ParseControlRequest(std::span<const uint8_t> packet);

// The answer to a request: a write response (12 bytes), a read-quadlet
// response (16 bytes, the value in q3) or a read-block response (q3 =
// n << 16, the data from byte 16 padded to a quadlet; no data on an error).
std::vector<uint8_t> BuildControlResponse(const ControlRequest& request, uint8_t rcode, uint32_t quadlet,
                                          std::span<const uint8_t> blockData);

// The response tcode that answers a request tcode.
uint8_t ResponseCodeFor(uint8_t requestTcode);

} // namespace CVynUSB3::Sim
