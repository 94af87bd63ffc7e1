#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace CVynUSB3::Platform {

// A device-independent bitmap as painting reads it: an uncompressed
// 8-bit (with its palette), 24-bit (B, G, R) or 32-bit (B, G, R, X) image
// whose rows are padded to 4 bytes. A positive height stores the rows bottom
// to top, a negative one top to bottom.
struct Dib {
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t BitCount = 0;
    // 8-bit only: palette entries of 4 bytes (B, G, R, reserved). An index
    // past the last entry paints black.
    const uint8_t* Palette = nullptr;
    uint32_t PaletteEntries = 0;
    const uint8_t* Bits = nullptr;

    int32_t Rows() const noexcept { return Height < 0 ? -Height : Height; }
    size_t Stride() const noexcept { return (static_cast<size_t>(Width) * BitCount + 31) / 32 * 4; }
    bool BottomUp() const noexcept { return Height > 0; }
    // The stored row that shows as row y counted from the top.
    const uint8_t* RowFromTop(int32_t y) const noexcept
    {
        const int32_t stored = BottomUp() ? Rows() - 1 - y : y;
        return Bits + static_cast<size_t>(stored) * Stride();
    }
};

// Reads a bitmap info header (40 bytes or longer, followed by its palette)
// and the pixel rows behind it. False, with `dib` untouched, for what
// painting does not draw (other bit counts, compression, several planes) and
// for info or bits too short for what the header announces.
bool ReadDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, Dib& dib) noexcept;

} // namespace CVynUSB3::Platform
