/*
 * Implements the host-side frame handle: each accessor reaches the shared Buffer through Frame(),
 * which rejects an empty handle, while the geometry getters test frame_ themselves and answer 0 or
 * null. Chunk data is copied or parsed at most once per handle into a lazily allocated ChunkCache,
 * which copies of the handle duplicate rather than share. The export methods pass the frame to the
 * BufferExport and ImageExport functions with the output descriptor that its rotation mode yields
 * for Bitmap or Tiff.
 */
#include "imaging/BufferPtr.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "imaging/Buffer.h"
#include "imaging/BufferExport.h"

#include <cstring>
#include <optional>

namespace CVynUSB3 {

// Per-handle memo of the chunk part; each optional stays empty until its getter first runs, so a
// handle that never asks for chunk data pays nothing.
struct BufferPtr::ChunkCache {
    std::optional<Array<uint8_t>> raw;
    std::optional<ChunkData> parsed;
};

namespace {

ImageDescriptor OutputOf(const Buffer& frame, ImageFormat format)
{
    return Bitmap::GetOutputDescriptor(frame.GetDescriptor(), frame.GetRotateMode(), format);
}

} // namespace

BufferPtr::BufferPtr(const BufferPtr& other) : frame_(other.frame_)
{
    // The cache is duplicated, not shared, so a copy may be used on another thread while the
    // source keeps filling its own cache.
    if (other.cache_ != nullptr)
        cache_ = GuardAllocation([&] { return std::make_unique<ChunkCache>(*other.cache_); });
}

BufferPtr& BufferPtr::operator=(const BufferPtr& other)
{
    if (this == &other)
        return *this;
    // The new cache is built before anything changes, so if the allocation fails this handle keeps
    // its old frame and cache.
    std::unique_ptr<ChunkCache> cache;
    if (other.cache_ != nullptr)
        cache = GuardAllocation([&] { return std::make_unique<ChunkCache>(*other.cache_); });
    frame_ = other.frame_;
    cache_ = std::move(cache);
    return *this;
}

BufferPtr::BufferPtr() noexcept = default;
BufferPtr::BufferPtr(const BufferSharedPtr& frame) noexcept : frame_(frame) {}
BufferPtr::BufferPtr(BufferPtr&& other) noexcept = default;
BufferPtr& BufferPtr::operator=(BufferPtr&& other) noexcept = default;
BufferPtr::~BufferPtr() = default;

const Buffer& BufferPtr::Frame() const
{
    if (!frame_)
        throw InvalidOperationException(L"Null buffer.");
    return *frame_;
}

BufferPtr::ChunkCache& BufferPtr::Cache() const
{
    // Allocated on first use; cache_ is mutable so the const chunk getters can fill it.
    if (cache_ == nullptr)
        cache_ = GuardAllocation([] { return std::make_unique<ChunkCache>(); });
    return *cache_;
}

uint64_t BufferPtr::Stride() const noexcept
{
    return frame_ ? frame_->GetDescriptor().Stride : 0;
}

uint64_t BufferPtr::GetWidth() const noexcept
{
    return frame_ ? frame_->GetDescriptor().Width : 0;
}

uint64_t BufferPtr::GetHeight() const noexcept
{
    return frame_ ? frame_->GetDescriptor().Height : 0;
}

size_t BufferPtr::Size() const noexcept
{
    return frame_ ? frame_->GetSize() : 0;
}

size_t BufferPtr::BodySize() const noexcept
{
    return frame_ ? frame_->GetPayloadSize() : 0;
}

size_t BufferPtr::HeaderSize() const noexcept
{
    return frame_ ? frame_->GetHeaderSize() : 0;
}

const uint8_t* BufferPtr::Data() const noexcept
{
    return frame_ ? frame_->GetBase() : nullptr;
}

const uint8_t* BufferPtr::Body() const noexcept
{
    return frame_ ? frame_->GetPayload() : nullptr;
}

const uint8_t* BufferPtr::End() const noexcept
{
    return frame_ ? frame_->GetPayload() + frame_->GetPayloadSize() : nullptr;
}

ColorCoding BufferPtr::GetColorCoding() const
{
    return Frame().GetDescriptor().ColorCoding;
}

bool BufferPtr::Raw() const
{
    return Frame().GetDescriptor().Format == ImageFormat::Raw;
}

uint8_t BufferPtr::GetFrameId() const
{
    return Frame().GetFrameId();
}

uint32_t BufferPtr::GetFrameSequence() const
{
    return Frame().GetFrameSequence();
}

uint32_t BufferPtr::GetPartialCounter() const
{
    return Frame().GetPartialCounter();
}

uint32_t BufferPtr::GetFlushedFrameNumber() const
{
    return Frame().GetFlushedFrameNumber();
}

bool BufferPtr::GetFlushed() const
{
    return Frame().GetFlushed();
}

size_t BufferPtr::GetRawChunkDataSize() const
{
    return Frame().GetChunkPart().GetPayloadSize();
}

const uint8_t* BufferPtr::GetRawChunkDataPtr() const
{
    return Frame().GetChunkPart().GetPayload();
}

const Array<uint8_t>& BufferPtr::GetRawChunkData() const
{
    const Buffer& frame = Frame();
    ChunkCache& cache = Cache();
    // The returned reference lives in this handle's cache and stays valid until the handle is
    // destroyed or assigned to.
    if (!cache.raw)
        cache.raw = frame.GetChunkPart().ToArray(false);
    return *cache.raw;
}

const ChunkData& BufferPtr::GetChunkData() const
{
    const Buffer& frame = Frame();
    ChunkCache& cache = Cache();
    if (!cache.parsed)
        cache.parsed = frame.GetChunkData();
    return *cache.parsed;
}

void BufferPtr::Save(const String& path) const
{
    Frame().Save(path);
}

uint64_t BufferPtr::ArraySize() const
{
    return Frame().GetDescriptor().TotalSize;
}

void BufferPtr::ToArray(uint8_t* destination, size_t size) const
{
    const Buffer& frame = Frame();
    const uint64_t needed = frame.GetDescriptor().TotalSize;
    // Checked against the descriptor's TotalSize before copying; CopyTo is then asked for the body
    // only (false), unlike the public CopyTo, which passes true for header and payload.
    if (size < needed)
        throw InvalidOperationException(
            StringUtils::Format(L"Destination size insufficient: should be at least %llu bytes.", needed));
    frame.CopyTo(destination, false);
}

Array<uint8_t> BufferPtr::CopyTo() const
{
    return Frame().ToArray(true);
}

size_t BufferPtr::BitmapDataSize() const
{
    const Buffer& frame = Frame();
    // Rows only (false); BitmapSize asks the same question with true to include the file header.
    return BitmapBytesSize(StoredImageOf(frame), OutputOf(frame, ImageFormat::Bitmap), false);
}

size_t BufferPtr::BitmapSize() const
{
    const Buffer& frame = Frame();
    return BitmapBytesSize(StoredImageOf(frame), OutputOf(frame, ImageFormat::Bitmap), true);
}

size_t BufferPtr::TiffSize() const
{
    const Buffer& frame = Frame();
    return TiffBytesSize(StoredImageOf(frame), OutputOf(frame, ImageFormat::Tiff), true);
}

void BufferPtr::ToBitmapData(uint8_t* destination, size_t size) const
{
    const Buffer& frame = Frame();
    // No size check happens here; ToBitmapBytes compares the span against what the output needs
    // and raises when it is too small.
    ToBitmapBytes(frame, {destination, size}, OutputOf(frame, ImageFormat::Bitmap), false);
}

void BufferPtr::ToBitmap(uint8_t* destination, size_t size) const
{
    const Buffer& frame = Frame();
    ToBitmapBytes(frame, {destination, size}, OutputOf(frame, ImageFormat::Bitmap), true);
}

void BufferPtr::ToTiff(uint8_t* destination, size_t size) const
{
    const Buffer& frame = Frame();
    ToTiffBytes(frame, {destination, size}, OutputOf(frame, ImageFormat::Tiff), true);
}

Array<uint8_t> BufferPtr::ToBitmapArray() const
{
    return CVynUSB3::ToBitmapArray(Frame(), true);
}

Bitmap BufferPtr::ToBitmapObject() const
{
    return Bitmap(Frame());
}

} // namespace CVynUSB3
