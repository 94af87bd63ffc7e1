#pragma once

#include "imaging/ImageDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace CVynUSB3 {

enum class TiffType : uint16_t { Short = 3, Long = 4 };

// 146 for one sample per pixel, 152 for three (the bits per sample of the
// three follow the directory).
size_t TiffHeaderSize(bool monochrome) noexcept;

// Writes the little-endian TIFF header of the descriptor's image (one strip,
// uncompressed, chunky, rows of Width × bytes per pixel, top row first) and
// returns its size. A destination smaller than the header raises
// "Destination size insufficient."; an image whose sizes do not fit the
// header's 32-bit fields raises an out-of-range error.
size_t WriteTiffHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor);

// One 12-byte directory entry: tag, type, count, value.
void WriteTiffEntry(std::span<uint8_t, 12> destination, uint16_t tag, TiffType type, uint32_t count,
                    uint32_t value) noexcept;
// A SHORT entry of count 1, the value in the low half.
void WriteTiffShortEntry(std::span<uint8_t, 12> destination, uint16_t tag, uint16_t value) noexcept;

} // namespace CVynUSB3
