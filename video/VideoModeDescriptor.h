#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "imaging/ColorCoding.h"

#include <cstdint>
#include <utility>

namespace CVynUSB3 {

// What the host learns of one partial-scan mode when it lists them: its
// number, the codings it offers (in id order) and its largest image size.
// A value, copied deeply; the default is mode 0 with no coding and 0x0.
class VideoModeDescriptor {
public:
    VideoModeDescriptor() = default;
    VideoModeDescriptor(uint8_t mode, Array<ColorCoding> codings, uint16_t maxImageSizeX, uint16_t maxImageSizeY)
        : mode_(mode), codings_(std::move(codings)), maxImageSizeX_(maxImageSizeX), maxImageSizeY_(maxImageSizeY)
    {
    }

    uint8_t GetVideoMode() const noexcept { return mode_; }
    const Array<ColorCoding>& GetColorCodingArray() const noexcept { return codings_; }
    uint16_t GetMaxImageSizeX() const noexcept { return maxImageSizeX_; }
    uint16_t GetMaxImageSizeY() const noexcept { return maxImageSizeY_; }
    // "Mode 2 (2048 x 1088)".
    String ToString() const;

private:
    uint8_t mode_ = 0;
    Array<ColorCoding> codings_;
    uint16_t maxImageSizeX_ = 0;
    uint16_t maxImageSizeY_ = 0;
};

} // namespace CVynUSB3
