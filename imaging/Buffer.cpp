#include "imaging/Buffer.h"

#include "core/Exception.h"
#include "imaging/BmpHeader.h"

#include <cstring>

namespace CVynUSB3 {

namespace {

bool SameBytes(const BasicBuffer& a, const BasicBuffer& b)
{
    return a.GetSize() == b.GetSize() && (a.GetSize() == 0 || std::memcmp(a.GetBase(), b.GetBase(), a.GetSize()) == 0);
}

} // namespace

Buffer::Buffer(const ImageDescriptor& descriptor, const Array<uint8_t>& headerBytes, size_t chunkSize,
               const Array<uint8_t>& chunkHeaderBytes)
    : BasicBuffer(descriptor.BodySize, headerBytes), chunk_(chunkSize, chunkHeaderBytes), descriptor_(descriptor)
{
}

Buffer::Buffer(const ImageDescriptor& descriptor)
    : BasicBuffer(descriptor.BodySize, descriptor.HeaderSize), chunk_(0, size_t{0}), descriptor_(descriptor)
{
    if (descriptor.Format == ImageFormat::Bitmap)
        WriteBmpHeader({GetBase(), GetHeaderSize()}, descriptor);
}

Buffer::Buffer(const Buffer& source, uint32_t options)
    : BasicBuffer(source, (options & kCopyPixels) != 0),
      chunk_((options & kCopyChunkData) != 0 ? BasicBuffer(source.chunk_, true) : BasicBuffer(0, size_t{0})),
      frameId_(source.frameId_), partialCounter_(source.partialCounter_),
      flushedFrameNumber_(source.flushedFrameNumber_), flushed_(source.flushed_), descriptor_(source.descriptor_),
      flipMode_(source.flipMode_), rotateMode_(source.rotateMode_)
{
}

bool Buffer::IsFull() const
{
    return BasicBuffer::IsFull() && chunk_.IsFull();
}

ChunkData Buffer::GetChunkData() const
{
    if (!chunk_.IsFull())
        throw InvalidOperationException(L"No chunk data found in this buffer.");
    return ChunkData(chunk_.GetBase(), chunk_.GetSize());
}

void Buffer::Begin(uint8_t frameId, uint32_t partialCounter)
{
    frameId_ = frameId;
    partialCounter_ = partialCounter;
    flushedFrameNumber_ = 0;
    flushed_ = false;
    Reset();
    chunk_.Reset();
}

bool Buffer::ContentEquals(const Buffer& other) const
{
    return SameBytes(*this, other) && SameBytes(chunk_, other.chunk_);
}

void Buffer::SetFlipMode(FlipMode mode)
{
    if (descriptor_.Format != ImageFormat::Raw)
        throw InvalidOperationException(L"Cannot set flip mode for non-raw buffers.");
    flipMode_ = mode;
}

void Buffer::SetRotateMode(RotateMode mode)
{
    if (descriptor_.Format != ImageFormat::Raw)
        throw InvalidOperationException(L"Cannot set rotate mode for non-raw buffers.");
    rotateMode_ = mode;
}

} // namespace CVynUSB3
