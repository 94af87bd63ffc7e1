#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/ChunkData.h"
#include "imaging/ColorCoding.h"
#include "imaging/ImageDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3 {

class Buffer;

// The handle of one frame that the frame-fetch operations return. It shares
// the frame by count; an empty handle stands for an absent frame. Every
// accessor of an empty handle raises "Null buffer.", except the geometry
// ones (stride, width, height, the three sizes and the three addresses),
// which answer 0 or null. A handle is not synchronised: copies may be used
// on different threads, one handle only on one thread at a time.
class BufferPtr {
public:
    BufferPtr() noexcept;
    // Shares the frame (callers pass non-empty ones).
    explicit BufferPtr(const BufferSharedPtr& frame) noexcept;
    // Copies share the frame and take their own copy of the chunk cache.
    BufferPtr(const BufferPtr& other);
    BufferPtr(BufferPtr&& other) noexcept;
    BufferPtr& operator=(const BufferPtr& other);
    BufferPtr& operator=(BufferPtr&& other) noexcept;
    virtual ~BufferPtr();

    explicit operator bool() const noexcept { return static_cast<bool>(frame_); }
    const BufferSharedPtr& GetSharedPtr() const noexcept { return frame_; }
    bool operator==(const BufferPtr& other) const noexcept { return frame_ == other.frame_; }

    uint64_t Stride() const noexcept;
    uint64_t GetWidth() const noexcept;
    uint64_t GetHeight() const noexcept;
    // Header and payload, payload, header of the image part.
    size_t Size() const noexcept;
    size_t BodySize() const noexcept;
    size_t HeaderSize() const noexcept;
    const uint8_t* Data() const noexcept;
    const uint8_t* Body() const noexcept;
    const uint8_t* End() const noexcept;

    CVynUSB3::ColorCoding GetColorCoding() const;
    bool Raw() const;
    uint8_t GetFrameId() const;
    uint32_t GetFrameSequence() const;
    uint32_t GetPartialCounter() const;
    uint32_t GetFlushedFrameNumber() const;
    bool GetFlushed() const;

    size_t GetRawChunkDataSize() const;
    const uint8_t* GetRawChunkDataPtr() const;
    // Copied, respectively parsed, on the first call and kept by this handle.
    const Array<uint8_t>& GetRawChunkData() const;
    const ChunkData& GetChunkData() const;

    // Header and payload to a file.
    void Save(const String& path) const;
    // The descriptor's total size; ToArray needs a destination of at least
    // that many bytes ("Destination size insufficient: should be at least
    // %llu bytes.") and copies the image body into it.
    uint64_t ArraySize() const;
    void ToArray(uint8_t* destination, size_t size) const;
    // Header and payload.
    Array<uint8_t> CopyTo() const;

    // The file exports, with the frame's own rotation; a destination that is
    // too small raises "Destination size insufficient.".
    size_t BitmapDataSize() const;
    size_t BitmapSize() const;
    size_t TiffSize() const;
    void ToBitmapData(uint8_t* destination, size_t size) const;
    void ToBitmap(uint8_t* destination, size_t size) const;
    void ToTiff(uint8_t* destination, size_t size) const;
    Array<uint8_t> ToBitmapArray() const;
    CVynUSB3::Bitmap ToBitmapObject() const;

private:
    struct ChunkCache;

    const Buffer& Frame() const;
    ChunkCache& Cache() const;

    BufferSharedPtr frame_;
    mutable std::unique_ptr<ChunkCache> cache_;
};

} // namespace CVynUSB3
