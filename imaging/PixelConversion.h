#pragma once

#include "imaging/ImageDescriptor.h"
#include "imaging/Orientation.h"

#include <cstdint>

namespace CVynUSB3 {

// An image in memory: its pixels (Size bytes at Body) and their layout.
struct ConstImageView {
    const uint8_t* Body = nullptr;
    uint64_t Size = 0;
    ImageDescriptor Descriptor;
};

struct ImageView {
    uint8_t* Body = nullptr;
    uint64_t Size = 0;
    ImageDescriptor Descriptor;
};

// Converts source lines firstLine ... firstLine + lineCount - 1 of a Raw
// image into the destination, mirrored by `flip` and then turned
// counter-clockwise by `rotate`. The destination's size is the source's,
// rotated. Only the destination pixels that come from those lines are
// written (with the row padding), so disjoint slices may be converted at
// once. Sources: Mono 8/16 bit, Raw 8/16 bit (read as mono), RGB 24 bit,
// YUV 4:2:2 and Float 32 bit (which has no conversion: the slice is cleared).
// Destinations: Mono 8/16 bit, RGB 24 bit, BGR 24 bit, BGRA 32 bit,
// ARGB 32 bit and RGB 24 bit planar.
void ConvertImage(const ConstImageView& source, const ImageView& destination, uint64_t firstLine,
                  uint64_t lineCount, FlipMode flip, RotateMode rotate);

// Copies a Mono 8 bit or BGR 24 bit image into one of the same coding and
// size, mirrored by `flip`.
void CopyConvertImage(const ConstImageView& source, const ImageView& destination, FlipMode flip);

// The same with a rotation; the destination has the rotated size.
void CopyConvertImageRegion(const ConstImageView& source, const ImageView& destination, RotateMode rotate);

} // namespace CVynUSB3
