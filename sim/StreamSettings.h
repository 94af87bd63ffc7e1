#pragma once

#include "sim/SecondHeadTiming.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3::Sim {

// Colour-coding ids of the streamed frames.
namespace StreamCoding {
inline constexpr uint8_t Mono8 = 0;
inline constexpr uint8_t YUV411 = 1;
inline constexpr uint8_t YUV422 = 2;
inline constexpr uint8_t YUV444 = 3;
inline constexpr uint8_t RGB24 = 4;
inline constexpr uint8_t Mono16 = 5;
inline constexpr uint8_t RGB48 = 6;
inline constexpr uint8_t SignedMono8 = 7;
inline constexpr uint8_t SignedRGB48 = 8;
inline constexpr uint8_t Raw8 = 9;
inline constexpr uint8_t Raw16 = 10;
inline constexpr uint8_t Mono12 = 11;
inline constexpr uint8_t Raw12 = 12;
inline constexpr uint8_t Float32 = 13;
inline constexpr uint8_t BGR24 = 14;
inline constexpr uint8_t BGRA32 = 15;
inline constexpr uint8_t ARGB32 = 16;
inline constexpr uint8_t RGB24Planar = 17;
inline constexpr uint8_t Count = 18;
} // namespace StreamCoding

// Bits of the 64-bit chunk field mask: line fields in bits 31..0, frame
// fields in 63..33, the raw stream in bit 32.
namespace ChunkBit {
inline constexpr uint64_t FrameNumber = 1ull << 63;
inline constexpr uint64_t FrameTimeStamp = 1ull << 62;
inline constexpr uint64_t FrameEncoderPosition16 = 1ull << 61;
inline constexpr uint64_t FrameInputStatus = 1ull << 60;
inline constexpr uint64_t FrameBurstNumber = 1ull << 59;
inline constexpr uint64_t FrameSequencerPage = 1ull << 58;
inline constexpr uint64_t FrameEncoderPosition32 = 1ull << 57;
inline constexpr uint64_t FrameRawStream = 1ull << 32;
inline constexpr uint64_t LineNumber = 1ull << 31;
inline constexpr uint64_t LineEncoderPosition16 = 1ull << 30;
inline constexpr uint64_t LineInputStatus = 1ull << 29;
inline constexpr uint64_t LineEncoderPosition32 = 1ull << 28;
} // namespace ChunkBit

// The colour filter over the sensor, named by its top-left 2 x 2 pixels
// (row by row); the Raw codings carry at each sensor pixel the colour of the
// filter there.
enum class ColorFilter : uint8_t { RGGB, GRBG, GBRG, BGGR };

// What the camera sends after the pixels of each frame: the line records and
// frame fields of the chunk-data block (the block's 16-byte header is the
// host's), then the raw stream.
struct StreamChunk {
    bool enabled = false;
    uint64_t fieldMask = 0;
    uint32_t bytesPerField = 2;
    uint32_t lineCount = 0; // line records per frame; 0: the image height
    uint32_t rawStreamBytes = 0; // sent when FrameRawStream is in the mask
};

// How the packets of one frame leave over several USB ports. Version-0
// headers carry no packet counter, so with them a frame always leaves whole
// on one port (frame n of head h on port (n + h) mod ports).
enum class PortSpread {
    Packets, // packet turns of `packetsPerPortTurn` in rotation, from the master port
    Frames,  // whole frames in rotation
};

// What the camera streams while acquisition runs. Plain data; a change
// takes effect at the next acquisition start.
struct StreamSettings {
    uint32_t width = 64;
    uint32_t height = 16;
    uint8_t colorCoding = StreamCoding::Mono8;
    // Frames per second; 0 streams as fast as the host takes the packets.
    // A camera's frame-rate source may change a paced rate from frame to
    // frame (FrameStreamer::SetFrameRateSource).
    double framesPerSecond = 100.0;
    uint8_t headerVersion = 0;
    uint32_t heads = 1; // 1 or 2: stream indices 0 and 1
    SecondHeadTiming secondHead; // with two heads
    // Ports that carry frames, from the master; 0: every port of the camera.
    uint32_t ports = 0;
    PortSpread spread = PortSpread::Packets;
    uint32_t packetsPerPortTurn = 1;
    // Merges the ports' packet sequences in a seeded random order (each
    // port keeps its own order).
    bool shuffleAcrossPorts = false;
    // The counter of the first packet of each part (image and chunk).
    uint16_t counterStart = 0;
    uint8_t flip = 0; // None 0, Horizontal 1, Vertical 2, Diagonal 3
    ColorFilter colorFilter = ColorFilter::RGGB;
    StreamChunk chunk;
    // The frame combiner: its version byte chooses the flush layout (below 2:
    // a flush packet carries only the partial counter; 2 and above: it
    // carries data, the partial counter and the flushed frame number), and
    // its size is the partial counter of a frame sent whole.
    uint8_t packetMode = 0;
    uint16_t combinerSize = 1;
    uint64_t seed = 1;
    // Bulk: packets the camera holds for a host that does not read; a paced
    // frame that finds more waiting is dropped whole.
    size_t backlogPackets = 16384;
    // Unpaced bulk streaming: packets a port's queue holds at most, as a
    // camera's buffer per port; the camera waits for the host to take them
    // (0: no bound). Small, so that no port runs many frames ahead of another.
    size_t portQueuePackets = 16;
    // Isochronous: packets per service interval at most (0: as many as the
    // interval holds); the rest of each interval's slot stays empty.
    uint32_t isoPacketsPerInterval = 0;
};

inline constexpr size_t StreamPacketSize = 1024;
inline constexpr size_t StreamPayloadSize = 1020;

// Bytes of one frame's pixels (Raw layout: rows of width x bytes per pixel,
// three planes for the planar coding). Raises ArgumentException for a
// coding the camera does not send or a packed coding of a width that is not
// a multiple of 4.
size_t ImageBytes(const StreamSettings& settings);
// Bytes one pixel row takes (of one plane for the planar coding).
size_t RowBytes(const StreamSettings& settings);
// Line records per frame, bytes per line record, bytes of the frame fields
// and of the whole chunk part; all 0 without chunk data.
uint32_t ChunkLines(const StreamSettings& settings);
size_t ChunkLineRecordBytes(const StreamSettings& settings);
size_t ChunkFrameFieldBytes(const StreamSettings& settings);
size_t ChunkBytes(const StreamSettings& settings);
// Line records the camera sends for a frame that the combiner flushed after
// `partsTaken` parts, and the pixel bytes it sends for it.
uint32_t TakenLines(const StreamSettings& settings, uint32_t partsTaken);
size_t TakenImageBytes(const StreamSettings& settings, uint32_t partsTaken);

// The header version a camera of that device family streams with.
uint8_t HeaderVersionOfFamily(uint32_t deviceFamily) noexcept;

} // namespace CVynUSB3::Sim
