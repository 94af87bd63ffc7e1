/*
 * Keeps a private Bitmap-format copy of a frame: a frame already in Bitmap format is copied with
 * its pixels, a raw frame is converted into a new Buffer laid out by Bitmap::GetOutputDescriptor,
 * and any other format raises an error. Copying a Bitmap copies the held frame; moving transfers
 * it.
 */
#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "imaging/Buffer.h"
#include "imaging/BufferExport.h"
#include "imaging/ImageDescriptor.h"

#include <memory>

namespace CVynUSB3 {

namespace {

std::unique_ptr<Buffer> BitmapCopyOf(const Buffer& frame)
{
    const ImageFormat format = frame.GetDescriptor().Format;
    if (format == ImageFormat::Bitmap)
        return GuardAllocation([&] { return std::make_unique<Buffer>(frame, Buffer::kCopyPixels); });
    if (format != ImageFormat::Raw)
        throw InvalidOperationException(StringUtils::Format(L"Unexpected input buffer format: %s.", ToText(format)));

    const ImageDescriptor output =
        Bitmap::GetOutputDescriptor(frame.GetDescriptor(), frame.GetRotateMode(), ImageFormat::Bitmap);
    std::unique_ptr<Buffer> copy = GuardAllocation([&] { return std::make_unique<Buffer>(output); });
    // Begin clears the flushed number and flag, so they are copied only after it; the converted
    // copy carries the raw frame's id and partial counter.
    copy->Begin(frame.GetFrameId(), frame.GetPartialCounter());
    copy->SetFlushedFrameNumber(frame.GetFlushedFrameNumber());
    copy->SetFlushed(frame.GetFlushed());
    ToBitmapBytes(frame, {copy->GetPayload(), copy->GetPayloadSize()}, output, false);
    return copy;
}

} // namespace

Bitmap::Bitmap(const Buffer& frame) : frame_(BitmapCopyOf(frame)) {}

Bitmap::Bitmap(const Bitmap& other)
    : frame_(GuardAllocation([&] { return std::make_unique<Buffer>(*other.frame_, Buffer::kCopyPixels); }))
{
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    // frame_ is replaced only once the new copy has been built, so a throw while building it
    // leaves the held frame as it was.
    if (this != &other)
        frame_ = GuardAllocation([&] { return std::make_unique<Buffer>(*other.frame_, Buffer::kCopyPixels); });
    return *this;
}

// A moved-from Bitmap holds no frame.
Bitmap::Bitmap(Bitmap&& other) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept = default;
Bitmap::~Bitmap() = default;

} // namespace CVynUSB3
