#pragma once

#include "platform/paint/Geometry.h"

#include <cstdint>
#include <vector>

namespace CVynUSB3::Platform {

// A colour as 0x00RRGGBB: the value a 32-bit BGRX pixel reads as on a
// little-endian machine. The fourth byte of a pixel is never compared.
using Color = uint32_t;
inline constexpr Color kColorMask = 0x00FFFFFF;
// The key of transparent blits: RGB(255, 0, 255).
inline constexpr Color kMagenta = 0x00FF00FF;

// A software drawing surface of 32-bit BGRX pixels, rows top to bottom with
// no padding: what a device context with a bitmap selected into it is to a
// painter.
class Surface {
public:
    Surface() = default;
    // A surface of the given size, filled with `fill`. Negative sizes count
    // as 0. A failed allocation raises std::bad_alloc.
    Surface(int32_t width, int32_t height, Color fill = 0);

    // New size, every pixel `fill`; keeps its memory when it is big enough.
    void Resize(int32_t width, int32_t height, Color fill = 0);
    void Fill(Color color) noexcept { Fill(Bounds(), color); }
    // Fills the part of r that lies on the surface.
    void Fill(const Rect& r, Color color) noexcept;

    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }
    Rect Bounds() const noexcept { return Rect{0, 0, width_, height_}; }
    // Bytes from one row to the next.
    size_t Stride() const noexcept { return static_cast<size_t>(width_) * 4; }

    uint32_t* Row(int32_t y) noexcept { return pixels_.data() + static_cast<size_t>(y) * width_; }
    const uint32_t* Row(int32_t y) const noexcept { return pixels_.data() + static_cast<size_t>(y) * width_; }
    uint32_t* Data() noexcept { return pixels_.data(); }
    const uint32_t* Data() const noexcept { return pixels_.data(); }
    // The colour at (x, y), which must lie on the surface.
    Color At(int32_t x, int32_t y) const noexcept { return Row(y)[x] & kColorMask; }
    void Set(int32_t x, int32_t y, Color color) noexcept { Row(y)[x] = color; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

} // namespace CVynUSB3::Platform
