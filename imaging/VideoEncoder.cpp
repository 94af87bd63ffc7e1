#include "imaging/VideoEncoder.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "imaging/Buffer.h"
#include "imaging/BufferPtr.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace CVynUSB3 {

namespace {

const char kGreyFourcc[4] = {'G', 'R', 'E', 'Y'};
const char kUncompressedFourcc[4] = {0, 0, 0, 0};

[[noreturn]] void ThrowInvalidOperation(const wchar_t* message) { throw InvalidOperationException(message); }

// Removes a file (or link) of that path; a folder stays, for the writer to refuse.
void RemoveExistingFile(const std::string& path)
{
    GuardAllocation([&] {
        std::error_code ignored;
        const auto status = std::filesystem::symlink_status(path, ignored);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            std::filesystem::remove(path, ignored);
    });
}

} // namespace

VideoEncoder::VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps)
    : VideoEncoder(width, height, code, fps, kPartLimit)
{
}

VideoEncoder::VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps, uint64_t partLimit)
    : width_(width), height_(height), colour_(code == ColorCode::Color), fps_(fps), partLimit_(partLimit)
{
}

VideoEncoder::~VideoEncoder() = default;

const char* VideoEncoder::Fourcc() const noexcept { return colour_ ? kUncompressedFourcc : kGreyFourcc; }

void VideoEncoder::Open(const String& path) { Open(path.ToUtf8()); }

void VideoEncoder::Open(const std::string& path)
{
    // Only a dot in the file name starts an extension, not one in a folder name.
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    GuardAllocation([&] {
        if (dot != std::string::npos && dot >= nameStart) {
            baseName_ = path.substr(0, dot);
            extension_ = path.substr(dot);
        } else {
            baseName_ = path;
            extension_.clear();
        }
    });
    partIndex_ = 0;
    OpenFile(path);
}

void VideoEncoder::OpenFile(const std::string& path)
{
    if (writer_)
        Close();
    RemoveExistingFile(path);
    writer_.reset(gwavi_open(path.c_str(), width_, height_, GetChannels(), Fourcc(), fps_));
    bytesInFile_ = 0;
    if (!writer_)
        ThrowInvalidOperation(L"VideoEncoder: Error opening output file");
}

void VideoEncoder::Close()
{
    if (gwavi_close(writer_.release()) != 0)
        ThrowInvalidOperation(L"VideoEncoder: Error closing output file");
}

void VideoEncoder::AddFrame(const BufferPtr& frame)
{
    const Buffer* buffer = frame.GetSharedPtr().Get();
    if (buffer == nullptr || frame.GetWidth() != width_ || frame.GetHeight() != height_)
        throw ArgumentException::FromSentence(L"Buffer dimensions mismatch");
    const ImageDescriptor& layout = buffer->GetDescriptor();
    // Pixels are written as they are, so only the one coding the file
    // announces is taken, not any other of its class.
    if (layout.ColorCoding != (colour_ ? ColorCoding::BGR24 : ColorCoding::Mono8))
        throw ArgumentException::FromSentence(L"Buffer color coding is not compatible with VideoEncoder color coding");
    if (frame.BodySize() == 0)
        throw ArgumentException::FromSentence(L"Input buffer is an empty buffer");

    const PictureRows source{height_, uint64_t{width_} * GetChannels(), layout.Stride,
                             layout.BitmapLineOrder == LineOrder::BottomToTop};
    if (!RowsFitIn(source, frame.BodySize()))
        throw ArgumentException::FromSentence(L"Buffer dimensions mismatch");

    const PictureRows target = AviFrameLayout(width_, height_, GetChannels(), Fourcc());
    // A frame that ends without its last row's padding goes the row way too.
    if (SameRows(source, target) && frame.BodySize() >= target.Size()) {
        WriteFrame(frame.Body(), target.Size());
        return;
    }
    // Rows in another order or padding go to the file from the frame itself.
    const AviFrameRows rows = FileRowsOf(frame.Body(), source, target);
    WriteChunk(target.Size(), [&] { return gwavi_add_frame_rows(writer_.get(), rows); });
}

void VideoEncoder::WriteFrame(const uint8_t* data, size_t n)
{
    WriteChunk(n, [&] { return gwavi_add_frame(writer_.get(), data, n); });
}

template <class AddToWriter>
void VideoEncoder::WriteChunk(uint64_t n, AddToWriter&& addToWriter)
{
    // An empty file is not split off: a frame above the limit still gets a file.
    if (writer_ && bytesInFile_ > 0 && n > partLimit_ - std::min(bytesInFile_, partLimit_))
        StartNextPart();
    if (addToWriter() != 0)
        ThrowInvalidOperation(L"VideoEncoder: Error adding frame");
    // Only bytes that reached the file count toward its limit.
    bytesInFile_ += n;
}

std::string VideoEncoder::PartName(uint32_t index) const
{
    char number[16];
    std::snprintf(number, sizeof number, "-%04u", index);
    return GuardAllocation([&] { return baseName_ + number + extension_; });
}

void VideoEncoder::StartNextPart()
{
    Close();
    if (partIndex_ == 0) {
        const std::string first = PartName(0);
        RemoveExistingFile(first);
        // Should the rename fail, the first part keeps the recording's own
        // name: nothing recorded is lost.
        std::rename(GuardAllocation([&] { return baseName_ + extension_; }).c_str(), first.c_str());
    }
    ++partIndex_;
    OpenFile(PartName(partIndex_));
}

} // namespace CVynUSB3
