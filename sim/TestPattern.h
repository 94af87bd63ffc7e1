#pragma once

#include "sim/ChunkFacts.h"
#include "sim/StreamSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CVynUSB3::Sim {

// The frames the simulated camera streams: the test picture (TestPicture)
// in the coding's samples (PatternSamples), whose low bits carry a hash of
// the head, the frame number, the sensor position and the channel, so that
// a byte placed at the wrong offset, taken from another frame or another
// head, or left unwritten shows. The camera's flip is applied: output pixel
// (x, y) shows sensor pixel (W-1-x, y) for Horizontal, (x, H-1-y) for
// Vertical and both for Diagonal.
//
// Layouts per coding: samples little-endian, channels in byte order; YUV
// 4:4:4 as U Y V, 4:2:2 as U Y0 V Y1 and YUV 4:1:1 as U Y0 Y1 V Y2 Y3
// (chroma of the first pixel of the group); 12-bit codings as pixel pairs in
// 3 bytes: p0 bits 11..4, then p0 bits 3..0 in the low and p1 bits 3..0 in
// the high nibble, then p1 bits 11..4; the planar coding as three full
// planes.
namespace TestPattern {

// Channel `channel` (in byte order; the plane of the planar coding) of
// sensor pixel (sx, sy) as the camera sends it; Float 32 bit as the float's
// bits. The YUV 4:2:2 and 4:1:1 codings send the chroma of a group's first
// output pixel only.
uint32_t SensorSample(const StreamSettings& settings, uint32_t head, uint32_t frame, uint32_t sx, uint32_t sy,
                      uint32_t channel);
// The value the camera sends for a chunk field (one bit of the field mask);
// `line` matters for line fields. LineNumber is the line, FrameNumber the
// frame number (both taken to 16 bits), the encoder fields the halves of
// the encoder position; the others are the facts of the frame's start.
uint16_t ChunkFieldValue(uint32_t frame, uint64_t fieldBit, uint32_t line, const ChunkFacts& facts) noexcept;

// Renders the frames of one set of settings into storage it keeps, so that
// a stream makes frame after frame without allocating: each row is a
// picture row (made once, or once a frame for the rows of the frame number)
// XOR a slice of a table of hash bits that the frame and row choose. Raises
// as ImageBytes for settings the camera cannot send.
class FrameRenderer {
public:
    explicit FrameRenderer(const StreamSettings& settings);
    ~FrameRenderer();
    FrameRenderer(FrameRenderer&&) noexcept;
    FrameRenderer& operator=(FrameRenderer&&) noexcept;

    // As RenderImage and RenderChunk; valid until the next call of the same.
    std::span<const uint8_t> Image(uint32_t head, uint32_t frame);
    std::span<const uint8_t> Chunk(uint32_t head, uint32_t frame, uint32_t takenLines, const ChunkFacts& facts);
    // The bytes of Image straight into runs of `run` bytes that lie `stride`
    // bytes apart from `out` (the payloads of a frame's packets): no copy of
    // the whole frame in between.
    void ImageInto(uint32_t head, uint32_t frame, uint8_t* out, size_t run, size_t stride);
    // As ImageInto, runs [firstRun, firstRun + runs) only (the first of them
    // at `out`); the part of the last run past the image is left as it was.
    // Cheapest when each call goes on where the previous one ended.
    void ImageRunsInto(uint32_t head, uint32_t frame, size_t firstRun, size_t runs, uint8_t* out, size_t run,
                       size_t stride);
    bool HasChunk() const noexcept { return !chunk_.empty(); }
    // Output row y of plane `plane` (RowBytes(settings) bytes), as Image
    // makes it.
    void Row(uint32_t head, uint32_t frame, uint32_t y, uint32_t plane, uint8_t* out);

private:
    class Rows;
    Rows& GetRows();

    StreamSettings settings_;
    std::unique_ptr<Rows> rows_;
    size_t imageBytes_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> chunk_;
    // Where ImageRunsInto's last call ended: the start of that row in the
    // image, the row and its plane.
    struct RowCursor {
        size_t rowStart = 0;
        uint32_t y = 0;
        uint32_t plane = 0;
    };
    RowCursor cursor_;
};

// The pixels of a whole frame as the camera sends them.
std::vector<uint8_t> RenderImage(const StreamSettings& settings, uint32_t head, uint32_t frame);
// The chunk part of a frame (line records, frame fields, raw stream) with
// the records of lines from `takenLines` on zero.
std::vector<uint8_t> RenderChunk(const StreamSettings& settings, uint32_t head, uint32_t frame,
                                 uint32_t takenLines, const ChunkFacts& facts = {});

// What an assembled frame holds: the whole frame, or for a frame the
// combiner flushed after `partsTaken` parts (below its size) the pixels of
// those parts followed by zeros, and the line records of those lines in
// their places with the other records zero.
std::vector<uint8_t> ExpectedImage(const StreamSettings& settings, uint32_t head, uint32_t frame,
                                   uint32_t partsTaken);
std::vector<uint8_t> ExpectedChunk(const StreamSettings& settings, uint32_t head, uint32_t frame,
                                   uint32_t partsTaken, const ChunkFacts& facts = {});

struct FrameCheck {
    bool ok = true;
    size_t wrongImageBytes = 0;
    size_t wrongChunkBytes = 0;
    std::string message; // where the first wrong byte is; empty when ok

    explicit operator bool() const noexcept { return ok; }
};

// Checks every byte of an assembled frame (its image part and chunk part,
// without the chunk block's 16-byte header) against what the camera sent
// for frame `frame` of `head`. `partsTaken` is the frame's partial counter
// when the combiner flushed it; a whole frame passes the combiner size (or
// more). `facts`: what the frame's chunk fields reported as it started
// (SentFrame::chunk).
FrameCheck CheckFrame(const StreamSettings& settings, uint32_t head, uint32_t frame, std::span<const uint8_t> image,
                      std::span<const uint8_t> chunk = {}, uint32_t partsTaken = 0xFFFFFFFFu,
                      const ChunkFacts& facts = {});

// The frame number among [first, first + count) whose first pixel row the
// image shows (the hash bits of a row differ between any 8192 frames in a
// row); nothing when none matches.
std::optional<uint32_t> IdentifyFrame(const StreamSettings& settings, uint32_t head, std::span<const uint8_t> image,
                                      uint32_t first, uint32_t count);

} // namespace TestPattern

} // namespace CVynUSB3::Sim
