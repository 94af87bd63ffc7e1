#pragma once

#include "sim/StreamSettings.h"
#include "sim/TestPattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3::Sim {

// The 1024-byte packets of one frame of one head, in the order the camera
// makes them (image part, then chunk part), each with the port it leaves on.
class FramePackets {
public:
    size_t Count() const noexcept { return count_; }
    uint32_t GetPort(size_t index) const noexcept { return ports_[index]; }
    const uint8_t* GetPacket(size_t index) const noexcept { return bytes_.data() + index * StreamPacketSize; }
    uint8_t* GetPacket(size_t index) noexcept { return bytes_.data() + index * StreamPacketSize; }
    void Clear() noexcept { count_ = 0; }
    // A new packet leaving on `port`, its bytes left as they were: the
    // caller writes all 1024. Storage is kept from frame to frame.
    uint8_t* Append(uint32_t port);

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> ports_;
    size_t count_ = 0;
};

// Header words of the two versions.
namespace PacketHeaderWord {
// Version 0: bit 0 start of frame, bit 4 chunk, bits 15..5 0b101 (so that
// (word & 0xFFEE) == 0x00A0), bits 23..16 stream index, bit 24 flush.
uint32_t Version0(bool startOfFrame, bool chunk, uint8_t stream, bool flush) noexcept;
// Version 1: bits 15..0 packet counter, 23..16 frame id, 27..24 stream
// index, bit 29 flush, bit 30 chunk, bit 31 valid.
uint32_t Version1(uint16_t counter, uint8_t frameId, uint8_t stream, bool flush, bool chunk) noexcept;
// A word that is not valid in that version, but not 0 either (0 is an
// empty packet); made from a valid one.
uint32_t Invalid(uint8_t version, uint32_t validWord) noexcept;
} // namespace PacketHeaderWord

// Cuts frames into packets as the camera does. A frame leaves whole, or,
// when the frame combiner flushes it after `partsTaken` parts (below its
// size), with the pixels of those parts and a flush packet:
// - packet mode below 2: the data packets, then a flush packet whose
//   payload starts with the partial counter (u16), the rest zero; the chunk
//   part leaves whole, the records of lines not taken zero;
// - packet mode 2 and above: the image part's last packet is the flush
//   packet, carrying up to 1016 bytes of pixels, the partial counter (u16 at
//   payload byte 1016) and the frame number (u16 at 1018); the chunk part
//   carries the records of the lines taken, then the frame fields, its last
//   packet flagged flush.
// Version-1 counters count each part's packets from the counter start.
class PacketWriter {
public:
    // `ports`: the ports that carry frames (at least 1).
    PacketWriter(const StreamSettings& settings, uint32_t ports);

    // Allocates nothing once `out` has held a frame as large. `facts`: what
    // the chunk fields report for the frame.
    void WriteFrame(uint32_t head, uint32_t frame, uint32_t partsTaken, FramePackets& out,
                    const ChunkFacts& facts = {});
    bool IsWhole(uint32_t partsTaken) const noexcept;

    // A whole frame without chunk data, packet by packet where they are
    // wanted (straight into the host's transfers): packets [first, first +
    // count) of the frame's WholeFramePackets() as WriteFrame makes them, one
    // after another from `out`. Cheapest in order.
    bool HasChunk() const noexcept { return renderer_.HasChunk(); }
    size_t WholeFramePackets() const noexcept;
    void WriteWholeFramePackets(uint32_t head, uint32_t frame, size_t first, size_t count, uint8_t* out);

private:
    class PartWriter;

    // The header word of a packet: `global` counts the frame's packets,
    // `index` those of its part (image or chunk).
    uint32_t HeaderWord(uint32_t head, uint32_t frame, size_t global, size_t index, bool chunk,
                        bool flush) const noexcept;

    StreamSettings settings_;
    uint32_t ports_;
    size_t imageBytes_;
    TestPattern::FrameRenderer renderer_;
};

} // namespace CVynUSB3::Sim
