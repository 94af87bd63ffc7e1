#pragma once

#include <cstdint>

namespace CVynUSB3::Sim {

// The picture the simulated camera shows, in sensor coordinates (sx, sy) on
// a sensor of W x H pixels, so that a person can tell a right frame from a
// broken one and see its orientation:
// - eight colour bars of equal width (white, yellow, cyan, green, magenta,
//   red, blue, black at 75 %) above a grey ramp in the bottom quarter that
//   rises from 16 at the left to 240 at the right;
// - at the top-left an S x S black square and right of it an S x S red one
//   (S = max(4, min(W, H) / 6)): a mirrored frame shows them at the top
//   right, red first, an upside-down one at the bottom;
// - the frame number in black digits of a 5 x 7 font, each font pixel F x F
//   sensor pixels (F = max(1, S / 10)), from (2S + S/2, S/4), drawn only in
//   the marker's rows.
// Every level lies in [16, 235] but the ramp's top (240), so that the low
// bits the camera varies never make a value wrap.
namespace TestPicture {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Geometry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t side = 4;      // S
    uint32_t fontPixel = 1; // F
    uint32_t rampTop = 0;   // the first row of the ramp
    uint32_t digitsX = 0;
    uint32_t digitsY = 0;
};
Geometry GeometryOf(uint32_t width, uint32_t height) noexcept;

// The colour of sensor pixel (sx, sy) in frame `frame`.
Rgb ColourAt(const Geometry& geometry, uint32_t frame, uint32_t sx, uint32_t sy) noexcept;

// The sensor column right of the frame number's last digit (unclipped):
// font rows differ from frame to frame only in [digitsX, NumberEnd).
uint64_t NumberEnd(const Geometry& geometry, uint32_t frame) noexcept;

// The sensor column from which font rows of frame `after` may differ from
// those of frame `before`: the left edge of the first digit that changed
// (NumberEnd of `after` when none did).
uint64_t FirstChangedColumn(const Geometry& geometry, uint32_t before, uint32_t after) noexcept;

// Rows of one kind look alike in every frame; a font row's look depends on
// the frame number too. Kinds are below KindCount.
inline constexpr uint32_t KindCount = 64;
uint32_t RowKind(const Geometry& geometry, uint32_t sy) noexcept;
bool IsFontRow(uint32_t kind) noexcept;

} // namespace TestPicture

} // namespace CVynUSB3::Sim
