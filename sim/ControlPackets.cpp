/*
 * Parses the host's control requests from little-endian quadlets and builds the camera's answers.
 * The responder parses a request and carries it out. It then hands the same request back with an
 * rcode, a quadlet and block data, and the answer's destination, label and response tcode are
 * taken from that request.
 */
#include "sim/ControlPackets.h"

#include "sim/ByteOrder.h"

namespace CVynUSB3::Sim {

namespace {

// The index must lie inside the packet. ParseControlRequest checks the size or quadlet count
// before each call, and the short-circuit order of its conditions keeps each read in range.
uint32_t Quadlet(std::span<const uint8_t> packet, size_t index)
{
    const uint8_t* q = packet.data() + 4 * index;
    return static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16 |
           static_cast<uint32_t>(q[3]) << 24;
}

// Rounds up to whole quadlets: 5 gives 8, 8 gives 8 and 0 gives 0.
size_t PaddedSize(size_t n)
{
    return (n + 3) / 4 * 4;
}

} // namespace

std::optional<ControlRequest> ParseControlRequest(std::span<const uint8_t> packet)
{
    if (packet.size() < 16 || packet.size() % 4 != 0)
        return std::nullopt;
    const uint32_t q0 = Quadlet(packet, 0);
    const uint32_t q1 = Quadlet(packet, 1);
    // Rejects a nonzero destination ID, a retry code other than 01 and nonzero bits 3..0. It also
    // rejects any q1 other than source 0x0001 with 0xFFFF in its low half.
    if ((q0 >> 16) != 0 || ((q0 >> 8) & 3) != 1 || (q0 & 0xF) != 0 || q1 != 0x0001FFFF)
        return std::nullopt;

    ControlRequest request;
    request.tcode = static_cast<uint8_t>((q0 >> 4) & 0xF);
    request.label = static_cast<uint8_t>((q0 >> 10) & 0x3F);
    request.sourceId = static_cast<uint16_t>(q1 >> 16);
    request.address = Quadlet(packet, 2);
    const size_t quadlets = packet.size() / 4;
    switch (request.tcode) {
    case TransactionCode::WriteQuadlet:
        if (quadlets != 5 || Quadlet(packet, 4) != 0)
            return std::nullopt;
        request.quadlet = Quadlet(packet, 3);
        return request;
    case TransactionCode::ReadQuadlet:
        if (quadlets != 4 || Quadlet(packet, 3) != 0)
            return std::nullopt;
        return request;
    case TransactionCode::ReadBlock:
    case TransactionCode::WriteBlock: {
        if (quadlets < 5)
            return std::nullopt;
        const uint32_t q3 = Quadlet(packet, 3);
        // The byte count is the high half of q3, and its low half must be zero.
        request.byteCount = q3 >> 16;
        if ((q3 & 0xFFFF) != 0 || request.byteCount == 0 || Quadlet(packet, 4) != 0)
            return std::nullopt;
        if (request.tcode == TransactionCode::ReadBlock)
            return quadlets == 5 ? std::optional(request) : std::nullopt;
        // A write block needs 16 header bytes, a zero quadlet, the padded data and a trailing zero
        // quadlet. For n = 5 that is 8 + 24 = 32 bytes, with the data at bytes 20..24. Only
        // byteCount bytes are copied, so the padding bytes are not looked at.
        if (packet.size() != PaddedSize(request.byteCount) + 24 || Quadlet(packet, quadlets - 1) != 0)
            return std::nullopt;
        request.data.assign(packet.begin() + 20, packet.begin() + 20 + request.byteCount);
        return request;
    }
    default:
        return std::nullopt;
    }
}

uint8_t ResponseCodeFor(uint8_t requestTcode)
{
    switch (requestTcode) {
    case TransactionCode::ReadQuadlet:
        return TransactionCode::ReadQuadletResponse;
    case TransactionCode::ReadBlock:
        return TransactionCode::ReadBlockResponse;
    default:
        // Write quadlet and write block both get a write response, and so does any other tcode.
        return TransactionCode::WriteResponse;
    }
}

std::vector<uint8_t> BuildControlResponse(const ControlRequest& request, uint8_t rcode, uint32_t quadlet,
                                          std::span<const uint8_t> blockData)
{
    const uint8_t tcode = ResponseCodeFor(request.tcode);
    std::vector<uint8_t> packet;
    // The request's source ID becomes the destination and the label is kept. 0x100 sets retry code
    // 01, and the response tcode goes in bits 7..4.
    AppendQuadlet(packet, static_cast<uint32_t>(request.sourceId) << 16 | static_cast<uint32_t>(request.label) << 10 |
                       0x100u | static_cast<uint32_t>(tcode) << 4);
    // Only the low four bits of the rcode fit the field.
    AppendQuadlet(packet, static_cast<uint32_t>(rcode & 0xF) << 12);
    AppendQuadlet(packet, 0);
    if (tcode == TransactionCode::ReadQuadletResponse) {
        AppendQuadlet(packet, rcode == 0 ? quadlet : 0);
    } else if (tcode == TransactionCode::ReadBlockResponse) {
        const size_t n = rcode == 0 ? blockData.size() : 0;
        // On a nonzero rcode the count is 0 and no data follows, even if blockData is not empty.
        AppendQuadlet(packet, static_cast<uint32_t>(n) << 16);
        packet.insert(packet.end(), blockData.begin(), blockData.begin() + static_cast<ptrdiff_t>(n));
        // Pads the data with zeros to whole quadlets: n = 5 gives a 24-byte answer.
        packet.resize(16 + PaddedSize(n), 0);
    }
    return packet;
}

} // namespace CVynUSB3::Sim
