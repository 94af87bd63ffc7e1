#pragma once

#include "imaging/AviWriter.h"

#include <cstdint>

// The row layout an AVI frame must have for its codec, so that standard
// players show it right side up, and a picture's rows in that order.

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

// Whether `available` bytes hold every row of a picture: the last row
// begins (height - 1) strides in and has rowBytes, computed without overflow
// for any stride (rows that overlap, with a stride below rowBytes, do not).
bool RowsFitIn(const PictureRows& rows, uint64_t available) noexcept;

// The rows of `source` (at `pixels`) in the order and padding of `target`,
// as the writer takes them. Both have the same height and rowBytes.
AviFrameRows FileRowsOf(const uint8_t* pixels, const PictureRows& source, const PictureRows& target) noexcept;

} // namespace CVynUSB3
