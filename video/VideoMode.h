#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "imaging/ColorCoding.h"

#include <cstdint>

namespace CVynUSB3 {

// A video format and mode with its colour coding, image size and
// description. Formats 0 to 2 are the fixed formats of the IIDC camera
// standard, whose size and coding come from a table; format 7 is partial
// scan, whose coding the camera's mode block holds and whose size is 0x0 here.
class VideoMode {
public:
    static constexpr uint8_t kPartialScanFormat = 7;

    // A fixed format: the coding and size from the table. Format 7 raises
    // VideoModeException "You must specify a color code.", a format or mode
    // above 7 ArgumentOutOfRangeException "format" or "mode".
    VideoMode(uint8_t format, uint8_t mode);
    // The same range checks; outside format 7 the coding must be the
    // table's, else VideoModeException "Invalid color codeing for format %d mode %d.".
    VideoMode(uint8_t format, uint8_t mode, ColorCoding coding);
    VideoMode(const VideoMode&) = default;
    VideoMode& operator=(const VideoMode&) = default;
    virtual ~VideoMode() = default;

    // "PartialScan Mode %d %s" or "Format %d Mode %d %dx%d %s".
    virtual String GetColorCodingText() const { return description_; }

    uint8_t GetFormat() const noexcept { return format_; }
    uint8_t GetMode() const noexcept { return mode_; }
    ColorCoding GetColorCoding() const noexcept { return coding_; }
    // Width, height.
    const Array<uint16_t>& GetImageSize() const noexcept { return imageSize_; }

private:
    void Describe();

    uint8_t format_;
    uint8_t mode_;
    ColorCoding coding_;
    Array<uint16_t> imageSize_;
    String description_;
};

} // namespace CVynUSB3
