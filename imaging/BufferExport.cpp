/*
 * Exports a frame Buffer as BMP or TIFF bytes, a BMP array or a new Bitmap-format Buffer. It hands
 * the byte-level exports a StoredImage view of the frame and a callback that converts its raw
 * lines. The view and the callback only borrow the frame, so the frame must outlive each call. The
 * output descriptor comes from the frame's rotation mode.
 */
#include "imaging/BufferExport.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "imaging/BmpHeader.h"

#include <memory>
#include <new>
#include <utility>

namespace CVynUSB3 {

namespace {

ImageDescriptor BitmapOutputOf(const Buffer& frame)
{
    return Bitmap::GetOutputDescriptor(frame.GetDescriptor(), frame.GetRotateMode(), ImageFormat::Bitmap);
}

ConvertFrame ConverterOf(const Buffer& frame)
{
    // The lambda keeps a reference to frame, so the callable is valid only while that frame lives;
    // every caller here uses it within the same call.
    return [&frame](std::span<uint8_t> body, const ImageDescriptor& output) { ConvertAllLines(frame, body, output); };
}

template <class... Args>
std::unique_ptr<Buffer> NewBuffer(Args&&... args)
{
    return GuardAllocation([&] { return std::make_unique<Buffer>(std::forward<Args>(args)...); });
}

} // namespace

StoredImage StoredImageOf(const Buffer& frame)
{
    return StoredImage{frame.GetDescriptor().Format,
                       {frame.GetBase(), frame.GetHeaderSize()},
                       {frame.GetPayload(), frame.GetPayloadSize()}};
}

void ConvertAllLines(const Buffer& frame, std::span<uint8_t> outputBody, const ImageDescriptor& output)
{
    frame.ConvertLines(outputBody, output, 0, frame.GetDescriptor().Height);
}

size_t ToBitmapBytes(const Buffer& frame, std::span<uint8_t> destination, const ImageDescriptor& output,
                     bool withHeader)
{
    return ToBitmapBytes(destination, StoredImageOf(frame), output, withHeader, ConverterOf(frame));
}

size_t ToTiffBytes(const Buffer& frame, std::span<uint8_t> destination, const ImageDescriptor& output,
                   bool withHeader)
{
    return ToTiffBytes(destination, StoredImageOf(frame), output, withHeader, ConverterOf(frame));
}

std::unique_ptr<Buffer> ToBitmapBuffer(const Buffer& frame)
{
    const ImageFormat format = frame.GetDescriptor().Format;
    // A frame already in Bitmap layout needs no conversion and is copied with kCopyAll.
    if (format == ImageFormat::Bitmap)
        return NewBuffer(frame, Buffer::kCopyAll);
    if (format != ImageFormat::Raw)
        throw InvalidOperationException(StringUtils::Format(L"Unexpected input buffer format: %s.", ToText(format)));

    const ImageDescriptor output = BitmapOutputOf(frame);
    std::unique_ptr<Buffer> bitmap = NewBuffer(output);
    bitmap->Begin(frame.GetFrameId(), frame.GetPartialCounter());
    bitmap->SetFlushedFrameNumber(frame.GetFlushedFrameNumber());
    bitmap->SetFlushed(frame.GetFlushed());
    // Converts the pixels straight into the new buffer's payload; withHeader is false because only
    // the rows go there.
    ToBitmapBytes(frame, {bitmap->GetPayload(), bitmap->GetPayloadSize()}, output, false);
    bitmap->CopyChunkPart(frame);
    return bitmap;
}

Array<uint8_t> ToBitmapArray(const Buffer& frame, bool withHeader)
{
    return ToBitmapArray(StoredImageOf(frame), BitmapOutputOf(frame), withHeader, ConverterOf(frame));
}

} // namespace CVynUSB3
