#pragma once

#include "core/Array.h"
#include "imaging/ImageDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace CVynUSB3 {

// The BMP file header and info header together (no palette).
inline constexpr size_t kBmpBaseHeaderSize = 54;
inline constexpr size_t kBmpGreyPaletteEntries = 256;

// 54 + 4 bytes per palette entry.
size_t BmpHeaderSize(size_t paletteEntries) noexcept;
// 1078 with the grey palette, 54 without.
size_t BmpHeaderSize(bool hasPalette) noexcept;

// 256 entries; entry i holds blue, green and red i and 255 in the reserved
// byte, from the lowest byte up.
Array<uint32_t> MakeGreyPalette();

// A palette is part of a header only for monochrome output: the given one,
// else the grey palette. Colour output never carries one. Palettes hold at
// most 256 entries; an empty one counts as none.
size_t BmpHeaderSizeFor(const ImageDescriptor& descriptor, const Array<uint32_t>* palette = nullptr);

// Writes the header of the descriptor's image (rows of `Stride` bytes,
// `BodySize` in all) at the start of the destination and returns its size.
// The height is negative when the rows are stored top row first.
// A destination smaller than the header raises "Destination size
// insufficient."; an image whose sizes do not fit the header's 32-bit
// fields raises an out-of-range error.
size_t WriteBmpHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor,
                      const Array<uint32_t>* palette);
size_t WriteBmpHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor);

// The header as an array of exactly its size; frame pools build it once and
// hand it to every buffer they create.
Array<uint8_t> BuildBmpHeader(const ImageDescriptor& descriptor, const Array<uint32_t>* palette = nullptr);

} // namespace CVynUSB3
