#pragma once

#include "imaging/BufferPtr.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace CVynUSB3 {
struct AviWriter;
}

namespace VynDemo {

// An uncompressed AVI file of BGR 24-bit frames. The file is complete once
// Close returned; a recording dropped without Close still closes its file,
// whose index may then be missing.
class AviRecording {
public:
    // Raises std::runtime_error when the file cannot be begun.
    AviRecording(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t framesPerSecond);
    ~AviRecording();
    AviRecording(const AviRecording&) = delete;
    AviRecording& operator=(const AviRecording&) = delete;

    // A converted frame (Bitmap format, BGR 24 bit, the recording's size),
    // in either line order. Raises std::runtime_error for another frame or
    // a failed write.
    void AddFrame(const CVynUSB3::BufferPtr& frame);
    // Writes the index and closes the file; raises std::runtime_error when
    // any part of the file failed.
    void Close();
    uint32_t GetFrameCount() const noexcept { return frames_; }

private:
    std::filesystem::path path_;
    uint32_t width_;
    uint32_t height_;
    uint32_t frames_ = 0;
    CVynUSB3::AviWriter* writer_;
    // One frame's rows bottom to top, as an uncompressed AVI stores them.
    std::vector<uint8_t> rows_;
};

} // namespace VynDemo
