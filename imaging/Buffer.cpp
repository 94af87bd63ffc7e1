/*
 * Builds frames from two BasicBuffer parts, the inherited image part and a chunk part held as a
 * member, together with identity, descriptor and orientation fields. Completeness, resetting and
 * comparison cover both parts, while the conversions view only the image payload through the
 * descriptor and pass it to the pixel conversion functions.
 */
#include "imaging/Buffer.h"

#include "core/Exception.h"
#include "imaging/BmpHeader.h"
#include "imaging/PixelConversion.h"

#include <cstring>

namespace CVynUSB3 {

namespace {

ConstImageView ImageOf(const Buffer& frame)
{
    return {frame.GetPayload(), frame.GetPayloadSize(), frame.GetDescriptor()};
}

ImageView ImageOf(Buffer& frame)
{
    return {frame.GetPayload(), frame.GetPayloadSize(), frame.GetDescriptor()};
}

// Whole blocks are compared, header included; memcmp is skipped for empty blocks, so two zero-size
// parts compare equal.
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
    // The header is written into the area sized by HeaderSize; WriteBmpHeader raises an error if
    // that area is smaller than the header it needs.
    if (descriptor.Format == ImageFormat::Bitmap)
        WriteBmpHeader({GetBase(), GetHeaderSize()}, descriptor);
}

// Both chunk branches are BasicBuffer prvalues, so chunk_ is initialised directly from the chosen
// one and the deleted copy constructor is never needed; packet counters start empty in both parts.
Buffer::Buffer(const Buffer& source, uint32_t options)
    : BasicBuffer(source, (options & kCopyPixels) != 0),
      chunk_((options & kCopyChunkData) != 0 ? BasicBuffer(source.chunk_, true) : BasicBuffer(0, size_t{0})),
      frameId_(source.frameId_), frameSequence_(source.frameSequence_), partialCounter_(source.partialCounter_),
      flushedFrameNumber_(source.flushedFrameNumber_), flushed_(source.flushed_), descriptor_(source.descriptor_),
      flipMode_(source.flipMode_), rotateMode_(source.rotateMode_)
{
}

// A chunk part of size 0 is always full (0 written >= 0), so frames without chunk data depend on
// the image part alone.
bool Buffer::IsFull() const
{
    return BasicBuffer::IsFull() && chunk_.IsFull();
}

ChunkData Buffer::GetChunkData() const
{
    if (!chunk_.IsFull())
        throw InvalidOperationException(L"No chunk data found in this buffer.");
    // The range handed to ChunkData starts with the chunk part's header bytes.
    return ChunkData(chunk_.GetBase(), chunk_.GetSize());
}

void Buffer::Begin(uint8_t frameId, uint32_t partialCounter)
{
    frameId_ = frameId;
    // The sequence starts as the plain id until frame assembly widens it.
    frameSequence_ = frameId;
    partialCounter_ = partialCounter;
    flushedFrameNumber_ = 0;
    flushed_ = false;
    // Reset rewinds the image part and marks its packet counters unseen; the chunk part is reset
    // too, so IsFull starts over for both.
    Reset();
    chunk_.Reset();
}

bool Buffer::ContentEquals(const Buffer& other) const
{
    return SameBytes(*this, other) && SameBytes(chunk_, other.chunk_);
}

void Buffer::Convert(std::span<uint8_t> destinationBody, const ImageDescriptor& destination, uint64_t firstLine,
                     uint64_t lineCount, FlipMode flip, RotateMode rotate) const
{
    ConvertImage(ImageOf(*this), {destinationBody.data(), destinationBody.size(), destination}, firstLine, lineCount,
                 flip, rotate);
}

void Buffer::ConvertLines(std::span<uint8_t> destinationBody, const ImageDescriptor& destination, uint64_t firstLine,
                          uint64_t lineCount) const
{
    // Uses the flip and rotation stored by SetFlipMode and SetRotateMode.
    Convert(destinationBody, destination, firstLine, lineCount, flipMode_, rotateMode_);
}

void Buffer::CopyConvert(Buffer& destination, FlipMode flip) const
{
    CopyConvertImage(ImageOf(*this), ImageOf(destination), flip);
}

void Buffer::CopyConvertRegion(Buffer& destination, RotateMode rotate) const
{
    CopyConvertImageRegion(ImageOf(*this), ImageOf(destination), rotate);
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
