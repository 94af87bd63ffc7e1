#pragma once

#include "core/String.h"
#include "imaging/AviFrameLayout.h"
#include "imaging/AviWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace CVynUSB3 {

class BufferPtr;

// Records frames into uncompressed AVI video: grey (Mono 8 bit frames,
// "GREY") or colour (BGR 24 bit frames, 24-bit DIB). A recording is split
// into numbered part files once the frame bytes of one file would pass the
// part limit: run.avi goes on as run-0000.avi (the first file, renamed),
// run-0001.avi, ... Not synchronised: one thread at a time.
class VideoEncoder {
public:
    enum class ColorCode : uint32_t { Grey = 0, Color = 1 };

    // Frame bytes one file takes before the recording goes on in the next part.
    static constexpr uint64_t kPartLimit = 0x40000000;

    // Any code other than Color records grey.
    VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps);
    // The same with another part limit (a test splits at a small size).
    VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps, uint64_t partLimit);
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    // Closes an open file; a failure is not raised.
    ~VideoEncoder();

    uint32_t GetWidth() const noexcept { return width_; }
    uint32_t GetHeight() const noexcept { return height_; }
    uint32_t GetFPS() const noexcept { return fps_; }
    // 3 for colour, 1 for grey.
    uint32_t GetChannels() const noexcept { return colour_ ? 3 : 1; }
    bool IsMono() const noexcept { return !colour_; }

    // Starts a recording: the path is split into base name and extension at
    // the last "." of its file name, the part numbering and the byte count
    // start again, and the file is opened (OpenFile).
    void Open(const std::string& path);
    void Open(const String& path);
    // Closes an open file, replaces an existing file of that path and opens
    // it; "VideoEncoder: Error opening output file" when it cannot.
    void OpenFile(const std::string& path);
    // Raises the argument errors "Buffer dimensions mismatch", "Buffer color
    // coding is not compatible with VideoEncoder color coding" and "Input
    // buffer is an empty buffer", checked in that order; then writes the
    // frame's pixels, right side up whatever its own line order.
    void AddFrame(const BufferPtr& frame);
    // Writes n bytes as one frame, splitting first when the file is full;
    // "VideoEncoder: Error adding frame" when the writer refuses them.
    void WriteFrame(const uint8_t* data, size_t n);
    // "VideoEncoder: Error closing output file" when the file cannot be
    // completed or none is open.
    void Close();

private:
    struct WriterCloser {
        void operator()(AviWriter* writer) const noexcept { gwavi_close(writer); }
    };

    const char* Fourcc() const noexcept;
    std::string PartName(uint32_t index) const;
    void StartNextPart();
    // Splits first when the file is full, then adds a frame of n bytes with
    // addToWriter (0 on success).
    template <class AddToWriter>
    void WriteChunk(uint64_t n, AddToWriter&& addToWriter);

    std::unique_ptr<AviWriter, WriterCloser> writer_;
    uint32_t width_;
    uint32_t height_;
    bool colour_;
    uint32_t fps_;
    uint64_t partLimit_;
    uint64_t bytesInFile_ = 0;
    std::string baseName_;
    std::string extension_;
    uint32_t partIndex_ = 0;
};

} // namespace CVynUSB3
