#pragma once

#include "imaging/BasicBuffer.h"
#include "imaging/ChunkData.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace CVynUSB3 {

// One frame: the image part (this buffer: a file header for converted frames,
// then the image body), the chunk-data part that trails it, the frame's
// identity as the camera sent it, its layout and the flip and rotation that
// its conversion applies. Frame assembly fills it on the collector thread
// alone; once complete it is only read.
class Buffer : public BasicBuffer {
public:
    // Copy options.
    static constexpr uint32_t kCopyPixels = 1;
    static constexpr uint32_t kCopyChunkData = 2;
    static constexpr uint32_t kCopyAll = 7;

    // A pooled frame: the image part holds the descriptor's body behind the
    // given header bytes, the chunk part chunkSize bytes behind the chunk
    // header bytes (none when there is no chunk data).
    Buffer(const ImageDescriptor& descriptor, const Array<uint8_t>& headerBytes, size_t chunkSize,
           const Array<uint8_t>& chunkHeaderBytes);
    // A frame of the descriptor's body and header sizes, no chunk part; the
    // header area of a Bitmap frame holds the descriptor's BMP header, any
    // other is zeroed.
    explicit Buffer(const ImageDescriptor& descriptor);
    // kCopyPixels copies the image body (else only layout and header bytes);
    // kCopyChunkData copies the chunk part (else the copy has none). Identity,
    // descriptor, flip and rotation are always copied.
    Buffer(const Buffer& source, uint32_t options);
    ~Buffer() override = default;

    // Both the image part and the chunk part are full.
    bool IsFull() const override;
    // The chunk part parsed, header first; an empty result without chunk part.
    // Raises "No chunk data found in this buffer." while the chunk part is incomplete.
    virtual ChunkData GetChunkData() const;
    // A new frame starts: identity set, flush fields cleared, both parts reset.
    virtual void Begin(uint8_t frameId, uint32_t partialCounter);
    // Same sizes and bytes in the image parts (header and payload) and in the chunk parts.
    virtual bool ContentEquals(const Buffer& other) const;

    // Converts lines firstLine ... firstLine + lineCount - 1 of this raw frame
    // into a body laid out as `destination` says (the output descriptor of
    // Bitmap::GetOutputDescriptor), mirrored by `flip` and then turned by
    // `rotate`; the rest of the body is not touched, so disjoint slices may be
    // converted at once. Errors as ConvertImage.
    void Convert(std::span<uint8_t> destinationBody, const ImageDescriptor& destination, uint64_t firstLine,
                 uint64_t lineCount, FlipMode flip, RotateMode rotate) const;
    // Convert with this frame's own flip and rotation.
    void ConvertLines(std::span<uint8_t> destinationBody, const ImageDescriptor& destination, uint64_t firstLine,
                      uint64_t lineCount) const;
    // This converted Mono 8 bit or BGR 24 bit frame into another of the same
    // coding and size, mirrored; into one of the turned size, turned.
    void CopyConvert(Buffer& destination, FlipMode flip) const;
    void CopyConvertRegion(Buffer& destination, RotateMode rotate) const;

    // Replaces the chunk part with a copy of the source's, bytes and
    // completeness included: a part that was still incomplete stays so.
    void CopyChunkPart(const Buffer& source) { chunk_.CopyFrom(source.chunk_); }

    BasicBuffer& GetChunkPart() noexcept { return chunk_; }
    const BasicBuffer& GetChunkPart() const noexcept { return chunk_; }
    const ImageDescriptor& GetDescriptor() const noexcept { return descriptor_; }

    uint8_t GetFrameId() const noexcept { return static_cast<uint8_t>(frameId_); }
    // A converted frame takes the id of the raw frame it was made from.
    void SetFrameId(uint8_t frameId) noexcept { frameId_ = frameId; }
    // The frame id widened to 32 bits by frame assembly (the id itself until
    // then, and for streams without ids): what pairs the frames of two heads.
    uint32_t GetFrameSequence() const noexcept { return frameSequence_; }
    void SetFrameSequence(uint32_t sequence) noexcept { frameSequence_ = sequence; }
    uint32_t GetPartialCounter() const noexcept { return partialCounter_; }
    void SetPartialCounter(uint32_t counter) noexcept { partialCounter_ = counter; }
    uint32_t GetFlushedFrameNumber() const noexcept { return flushedFrameNumber_; }
    void SetFlushedFrameNumber(uint32_t number) noexcept { flushedFrameNumber_ = number; }
    bool GetFlushed() const noexcept { return flushed_; }
    void SetFlushed(bool flushed) noexcept { flushed_ = flushed; }

    FlipMode GetFlipMode() const noexcept { return flipMode_; }
    RotateMode GetRotateMode() const noexcept { return rotateMode_; }
    // Only raw frames are converted, so only they take a flip or rotation:
    // other formats raise "Cannot set flip mode for non-raw buffers." and
    // "Cannot set rotate mode for non-raw buffers.".
    void SetFlipMode(FlipMode mode);
    void SetRotateMode(RotateMode mode);

private:
    BasicBuffer chunk_;
    uint32_t frameId_ = 0;
    uint32_t frameSequence_ = 0;
    uint32_t partialCounter_ = 0;
    uint32_t flushedFrameNumber_ = 0;
    bool flushed_ = false;
    ImageDescriptor descriptor_;
    FlipMode flipMode_ = FlipMode::None;
    RotateMode rotateMode_ = RotateMode::None;
};

// The wrap-around distance a - b of two 8-bit frame ids, in -128 ... 127:
// positive when a is newer than b.
constexpr int16_t FrameIdDistance(uint8_t a, uint8_t b) noexcept
{
    return static_cast<int16_t>(static_cast<int8_t>(static_cast<uint8_t>(a - b)));
}

} // namespace CVynUSB3
