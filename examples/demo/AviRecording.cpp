/*
 * Writes uncompressed BGR 24-bit frames to an AVI file through the gwavi_* calls. The constructor
 * opens the writer, and AddFrame checks each frame's layout, copies it into rows_ bottom to top
 * and writes it. Close ends the file and reports failures. The destructor closes a writer that
 * Close never took.
 */
#include "AviRecording.h"

#include "imaging/AviWriter.h"
#include "imaging/Buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace VynDemo {

using namespace CVynUSB3;

namespace {

constexpr uint32_t kBytesPerPixel = 3;
// Uncompressed BGR: no handler code.
constexpr char kUncompressed[4] = {0, 0, 0, 0};

} // namespace

AviRecording::AviRecording(const std::filesystem::path& path, uint32_t width, uint32_t height,
                           uint32_t framesPerSecond)
    : path_(path), width_(width), height_(height),
      writer_(gwavi_open(path.c_str(), width, height, kBytesPerPixel, kUncompressed, framesPerSecond))
{
    if (writer_ == nullptr)
        throw std::runtime_error("cannot begin the recording " + path.string());
}

AviRecording::~AviRecording()
{
    if (writer_ != nullptr)
        gwavi_close(writer_);
}

void AviRecording::AddFrame(const BufferPtr& frame)
{
    const ImageDescriptor& layout = frame.GetSharedPtr()->GetDescriptor();
    if (layout.Format != ImageFormat::Bitmap || layout.ColorCoding != ColorCoding::BGR24 ||
        layout.Width != width_ || layout.Height != height_)
        throw std::runtime_error("a frame of another layout than the recording " + path_.string());
    const size_t stride = layout.Stride;
    // Example: at 640×480 with a stride of 1920, the body needs at least 921600 bytes.
    if (frame.BodySize() < stride * height_)
        throw std::runtime_error("a frame shorter than its layout");
    rows_.resize(stride * height_);
    const uint8_t* body = frame.Body();
    // A frame already stored bottom to top is copied in one block. Otherwise source row r goes to
    // slot height_-1-r, so at a height of 480, row 0 lands in slot 479.
    if (layout.BitmapLineOrder == LineOrder::BottomToTop) {
        std::copy_n(body, rows_.size(), rows_.begin());
    } else {
        for (size_t row = 0; row < height_; ++row)
            std::memcpy(rows_.data() + (height_ - 1 - row) * stride, body + row * stride, stride);
    }
    if (gwavi_add_frame(writer_, rows_.data(), rows_.size()) != 0)
        throw std::runtime_error("cannot write a frame to " + path_.string());
    ++frames_;
}

void AviRecording::Close()
{
    // writer_ is cleared before closing, so the destructor never closes the writer a second time,
    // even when this close fails.
    AviWriter* writer = std::exchange(writer_, nullptr);
    if (writer != nullptr && gwavi_close(writer) != 0)
        throw std::runtime_error("cannot finish the recording " + path_.string());
}

} // namespace VynDemo
