#pragma once

#include <cstdint>
#include <span>

// The row layout an AVI frame must have for its codec, so that standard
// players show it right side up, and the copy of a picture's rows into it.

namespace CVynUSB3 {

// Rows of one picture in memory: rowBytes of pixels every stride bytes,
// stored top row first or bottom row first.
struct PictureRows {
    uint64_t height = 0;
    uint64_t rowBytes = 0;
    uint64_t stride = 0;
    bool bottomUp = false;

    uint64_t Size() const noexcept { return height * stride; }
};

// Uncompressed frames (four zero bytes, or none) are DIBs: rows padded to 4
// bytes, bottom row first. "GREY" frames are packed rows, top row first.
PictureRows AviFrameLayout(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const char fourcc[4]) noexcept;

// Whether a picture in `source` layout can be written as it is.
bool SameRows(const PictureRows& source, const PictureRows& target) noexcept;

// Copies every row of `source` (from `pixels`) into `destination` in the
// `target` layout, padding zeroed. destination holds target.Size() bytes and
// pixels at least source.Size() - (source.stride - source.rowBytes).
void ArrangeRows(const uint8_t* pixels, const PictureRows& source, const PictureRows& target,
                 std::span<uint8_t> destination) noexcept;

} // namespace CVynUSB3
