#pragma once

#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VynUSB3 {

namespace Detail {
struct Encoder;
}

// Records frames into uncompressed AVI video, grey (Mono8 frames) or colour
// (BGR24 frames); a recording of more than 1 GiB of frames goes on in
// numbered part files (run.avi becomes run-0000.avi, run-0001.avi, ...).
// One thread at a time. Errors raise the public kinds.
class VYNUSB3_API VideoEncoder {
public:
    enum class ColorCode : uint32_t { Grey = 0, Color = 1 };

    VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps);
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    // Closes an open file; a failure then is not raised.
    ~VideoEncoder();

    // Starts a recording into `path` (UTF-8), replacing the file.
    void Open(const std::string& path);
    // ArgumentException when the frame's size or colour coding does not
    // match the recording.
    void AddFrame(const BufferPtr& frame);
    void Close();

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetChannels() const;
    uint32_t GetFPS() const;
    bool GetIsMono() const;

private:
    std::unique_ptr<Detail::Encoder> encoder_;
};

} // namespace VynUSB3
