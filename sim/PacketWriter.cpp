/*
 * Builds the 1024-byte stream packets of one frame, each a 4-byte header word written low byte
 * first followed by the payload. WriteFrame runs one PartWriter for the image part and another for
 * the chunk part; each counts its own packets for version-1 counters, while the shared
 * FramePackets count numbers the frame's packets for port choice and the version-0 start-of-frame
 * bit. Pixel and chunk bytes come from the FrameRenderer. WriteWholeFramePackets is a second path
 * that writes a chunkless whole frame's packets into a caller's buffer with the same headers
 * WriteFrame would give them.
 */
#include "sim/PacketWriter.h"

#include "sim/TestPattern.h"

#include <algorithm>
#include <cstring>

namespace CVynUSB3::Sim {

namespace {

void PutU32(uint8_t* at, uint32_t value) noexcept
{
    // Little-endian: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(uint8_t* at, uint16_t value) noexcept
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

uint8_t* FramePackets::Append(uint32_t port)
{
    // Grows only past every slot held before; after Clear the old slots are reused. Growing may
    // move the bytes, so pointers from earlier calls can go stale.
    if (count_ == ports_.size()) {
        ports_.push_back(port);
        bytes_.resize(ports_.size() * StreamPacketSize);
    }
    // A reused slot gets its new port.
    ports_[count_] = port;
    return bytes_.data() + count_++ * StreamPacketSize;
}

uint32_t PacketHeaderWord::Version0(bool startOfFrame, bool chunk, uint8_t stream, bool flush) noexcept
{
    // Example: start of frame on stream 2, without chunk or flush, gives 0x000200A1.
    return 0x00A0u | (startOfFrame ? 1u : 0u) | (chunk ? 0x10u : 0u) | static_cast<uint32_t>(stream) << 16 |
           (flush ? 1u << 24 : 0u);
}

uint32_t PacketHeaderWord::Version1(uint16_t counter, uint8_t frameId, uint8_t stream, bool flush,
                                    bool chunk) noexcept
{
    // The stream is cut to 4 bits. Example: counter 5, frame 3, stream 1 give 0x81030005.
    return counter | static_cast<uint32_t>(frameId) << 16 | static_cast<uint32_t>(stream & 0xF) << 24 |
           (flush ? 1u << 29 : 0u) | (chunk ? 1u << 30 : 0u) | 1u << 31;
}

uint32_t PacketHeaderWord::Invalid(uint8_t version, uint32_t validWord) noexcept
{
    if (version == 0)
        return validWord ^ 0x00000100u; // breaks the 0b101 in bits 15..5
    // Clears the valid bit and keeps the rest.
    return validWord & ~(1u << 31);
}

// Appends the packets of one part of a frame, numbering them.
class PacketWriter::PartWriter {
public:
    PartWriter(const PacketWriter& writer, FramePackets& out, uint32_t head, uint32_t frame, bool chunk)
        : writer_(writer), out_(out), head_(head), frame_(frame), chunk_(chunk)
    {
    }

    // A packet with `size` payload bytes from `data`; returns its payload.
    uint8_t* Add(const uint8_t* data, size_t size, bool flush)
    {
        const StreamSettings& settings = writer_.settings_;
        const size_t global = out_.Count();
        uint32_t port;
        // Version 0 or frame spread: all of a frame's packets share one port, rotating with frame
        // + head; 2 ports, frame 5, head 0 give port 1. Otherwise ports take turns of
        // packetsPerPortTurn packets: with 4 and 2 ports, packets 0–3 go to port 0, 4–7 to port 1,
        // 8 to port 0.
        if (settings.headerVersion == 0 || settings.spread == PortSpread::Frames)
            port = (frame_ + head_) % writer_.ports_;
        else
            port = static_cast<uint32_t>(global / std::max<uint32_t>(settings.packetsPerPortTurn, 1) % writer_.ports_);
        uint8_t* packet = out_.Append(port);
        // global sets the version-0 start-of-frame bit (only the frame's first packet); index_
        // gives the version-1 counter, restarting with each part.
        PutU32(packet, writer_.HeaderWord(head_, frame_, global, index_, chunk_, flush));
        // Without data the first `size` payload bytes are left untouched for the caller.
        if (size != 0 && data != nullptr)
            std::memcpy(packet + 4, data, size);
        // Pads past `size` with zeros so reused storage leaks no old bytes.
        if (size < StreamPayloadSize)
            std::memset(packet + 4 + size, 0, StreamPayloadSize - size);
        ++index_;
        return packet + 4;
    }

    // Data packets of 1020 bytes over [data, data + size).
    void AddAll(const uint8_t* data, size_t size)
    {
        // Example: 2500 bytes give payloads of 1020, 1020 and 460; a size of 0 adds no packet.
        for (size_t at = 0; at < size; at += StreamPayloadSize)
            Add(data + at, std::min(StreamPayloadSize, size - at), false);
    }

    // As AddAll, with the first `size` payload bytes left for the caller to
    // write; returns the index of the first packet.
    size_t AddUnwritten(size_t size)
    {
        // Taken before appending, so it indexes the first new packet.
        const size_t first = out_.Count();
        for (size_t at = 0; at < size; at += StreamPayloadSize)
            Add(nullptr, std::min(StreamPayloadSize, size - at), false);
        return first;
    }

private:
    const PacketWriter& writer_;
    FramePackets& out_;
    uint32_t head_;
    uint32_t frame_;
    bool chunk_;
    uint32_t index_ = 0;
};

PacketWriter::PacketWriter(const StreamSettings& settings, uint32_t ports)
    : settings_(settings), ports_(std::max<uint32_t>(ports, 1)), imageBytes_(ImageBytes(settings)),
      renderer_(settings)
{
}

size_t PacketWriter::WholeFramePackets() const noexcept
{
    // Rounds up: 2500 image bytes need 3 packets.
    return (imageBytes_ + StreamPayloadSize - 1) / StreamPayloadSize;
}

void PacketWriter::WriteWholeFramePackets(uint32_t head, uint32_t frame, size_t first, size_t count, uint8_t* out)
{
    const size_t packets = WholeFramePackets();
    // A start past the end writes nothing; the count is cut to the packets left.
    if (first >= packets)
        return;
    count = std::min(count, packets - first);
    for (size_t i = 0; i < count; ++i) {
        // The same value serves as frame and part index because the image part comes first and
        // starts at 0, which matches WriteFrame's headers.
        const size_t index = first + i; // the image part's packets are the frame's first
        PutU32(out + i * StreamPacketSize, HeaderWord(head, frame, index, index, false, false));
    }
    // The renderer steps 1024 bytes per packet, writing payloads past each header.
    renderer_.ImageRunsInto(head, frame, first, count, out + 4, StreamPayloadSize, StreamPacketSize);
    if (first + count == packets) { // the image's end leaves the rest of its last packet zero
        // Example: 2500 bytes in 3 packets leave a 560-byte zeroed tail.
        const size_t tail = packets * StreamPayloadSize - imageBytes_;
        std::memset(out + count * StreamPacketSize - tail, 0, tail);
    }
}

uint32_t PacketWriter::HeaderWord(uint32_t head, uint32_t frame, size_t global, size_t index, bool chunk,
                                  bool flush) const noexcept
{
    if (settings_.headerVersion == 0)
        return PacketHeaderWord::Version0(global == 0, chunk, static_cast<uint8_t>(head), flush);
    return PacketHeaderWord::Version1(static_cast<uint16_t>(settings_.counterStart + index), static_cast<uint8_t>(frame),
                                      static_cast<uint8_t>(head), flush, chunk);
}

bool PacketWriter::IsWhole(uint32_t partsTaken) const noexcept
{
    // A combiner size of 0 counts as 1; any count at or above the size is a whole frame.
    return partsTaken >= std::max<uint32_t>(settings_.combinerSize, 1);
}

void PacketWriter::WriteFrame(uint32_t head, uint32_t frame, uint32_t partsTaken, FramePackets& out,
                              const ChunkFacts& facts)
{
    const bool whole = IsWhole(partsTaken);
    PartWriter pixels(*this, out, head, frame, false);
    if (whole) {
        // Rendered into the packets once they are all there (appending moves them).
        const size_t first = pixels.AddUnwritten(imageBytes_);
        // An empty image has no packet at `first` to render into.
        if (imageBytes_ != 0)
            renderer_.ImageInto(head, frame, out.GetPacket(first) + 4, StreamPayloadSize, StreamPacketSize);
    } else {
        const std::span<const uint8_t> image = renderer_.Image(head, frame);
        const size_t taken = TakenImageBytes(settings_, partsTaken);
        if (settings_.packetMode < 2) {
            pixels.AddAll(image.data(), taken);
            // A payload of its own: zero-filled by Add, then the partial counter in bytes 0–1.
            PutU16(pixels.Add(nullptr, 0, true), static_cast<uint16_t>(partsTaken));
        } else {
            size_t at = 0;
            // Stops once at most 1016 bytes remain, so the trailer fits. Example: 2100 bytes go as
            // 1020, 1020, then 60 in the flush packet; exactly 1020 goes as 1020 and then an empty
            // flush packet.
            while (taken - at > StreamPayloadSize - 4) {
                const size_t n = std::min(StreamPayloadSize, taken - at);
                pixels.Add(image.data() + at, n, false);
                at += n;
            }
            uint8_t* payload = pixels.Add(image.data() + at, taken - at, true);
            // Written after Add's zero padding, so the padding cannot overwrite it.
            PutU16(payload + 1016, static_cast<uint16_t>(partsTaken));
            PutU16(payload + 1018, static_cast<uint16_t>(frame));
        }
    }

    const uint32_t lines = ChunkLines(settings_);
    const uint32_t takenLines = whole ? lines : TakenLines(settings_, partsTaken);
    const std::span<const uint8_t> chunk = renderer_.Chunk(head, frame, takenLines, facts);
    if (chunk.empty())
        return;
    PartWriter records(*this, out, head, frame, true);
    // The whole chunk block goes as data packets, none flagged flush.
    if (whole || settings_.packetMode < 2) {
        records.AddAll(chunk.data(), chunk.size());
        return;
    }
    // Only the records of the lines taken, then the frame fields.
    const size_t recordBytes = ChunkLineRecordBytes(settings_);
    // The block is `lines` records of recordBytes, then the frame fields. Example: 16-byte
    // records, 100 lines, 40 taken: the first 640 bytes, then everything from byte 1600.
    std::vector<uint8_t> sent(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(recordBytes * takenLines));
    sent.insert(sent.end(), chunk.begin() + static_cast<ptrdiff_t>(recordBytes * lines), chunk.end());
    // An empty selection still sends one empty packet flagged flush, so the chunk part ends.
    if (sent.empty())
        records.Add(nullptr, 0, true);
    for (size_t at = 0; at < sent.size(); at += StreamPayloadSize) {
        const size_t n = std::min(StreamPayloadSize, sent.size() - at);
        // Only the last packet is flagged flush.
        records.Add(sent.data() + at, n, at + n == sent.size());
    }
}

} // namespace CVynUSB3::Sim
