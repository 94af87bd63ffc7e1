/*
 * Computes the colour of each sensor pixel of the test picture from a Geometry that GeometryOf
 * derives from the sensor size, so GeometryOf comes first and its result is passed to every other
 * call. ColourAt checks regions in priority order: the two marker squares, then the frame number's
 * digits, then the bars above rampTop or the ramp below. RowKind sorts rows into kinds that look
 * alike across frames, and NumberEnd and FirstChangedColumn bound the columns in which font rows
 * can change from one frame to the next.
 */
#include "sim/TestPicture.h"

#include <algorithm>
#include <array>

namespace CVynUSB3::Sim::TestPicture {

namespace {

constexpr std::array<Rgb, 8> BarColours = {{
    {191, 191, 191}, // white
    {191, 191, 16},  // yellow
    {16, 191, 191},  // cyan
    {16, 191, 16},   // green
    {191, 16, 191},  // magenta
    {191, 16, 16},   // red
    {16, 16, 191},   // blue
    {16, 16, 16},    // black
}};
constexpr Rgb Black{16, 16, 16};
constexpr Rgb MarkerRed{235, 16, 16};

constexpr uint32_t FontWidth = 5;
constexpr uint32_t FontHeight = 7;
constexpr uint32_t FontAdvance = FontWidth + 1;

// Rows top first; bit 4 is the leftmost column.
constexpr uint8_t Font[10][FontHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
};

uint32_t DigitCount(uint32_t frame) noexcept
{
    // Counts decimal digits: 0 gives 1, 9 gives 1, 10 gives 2.
    uint32_t digits = 1;
    while (frame >= 10) {
        frame /= 10;
        ++digits;
    }
    return digits;
}

// Whether font row `fontRow` has a digit pixel at sensor column sx.
bool DigitPixel(const Geometry& geometry, uint32_t frame, uint32_t sx, uint32_t fontRow) noexcept
{
    if (sx < geometry.digitsX)
        return false;
    // Example with digitsX 200 and fontPixel 8, frame 42: sx 250 gives column 6, so index 1 and
    // inDigit 0, and the loop leaves value 42, so digit 2 is drawn; sx 200 gives index 0, and one
    // division leaves 4.
    const uint32_t column = (sx - geometry.digitsX) / geometry.fontPixel;
    const uint32_t digits = DigitCount(frame);
    const uint32_t index = column / FontAdvance;
    const uint32_t inDigit = column % FontAdvance;
    // The sixth column of each advance is the gap between digits.
    if (index >= digits || inDigit >= FontWidth)
        return false;
    uint32_t value = frame;
    for (uint32_t i = index + 1; i < digits; ++i)
        value /= 10;
    return (Font[value % 10][fontRow] >> (FontWidth - 1 - inDigit) & 1) != 0;
}

// The font row sensor row sy shows, or FontHeight for none.
uint32_t FontRowOf(const Geometry& geometry, uint32_t sy) noexcept
{
    // Digits are drawn only in rows above side; rows past the seventh font row clamp to
    // FontHeight, meaning none.
    if (sy >= geometry.side || sy < geometry.digitsY)
        return FontHeight;
    return std::min((sy - geometry.digitsY) / geometry.fontPixel, FontHeight);
}

} // namespace

Geometry GeometryOf(uint32_t width, uint32_t height) noexcept
{
    Geometry geometry;
    geometry.width = width;
    geometry.height = height;
    // Example 640 x 480: side 80, fontPixel 8, rampTop 360, digitsX 200, digitsY 20.
    geometry.side = std::max<uint32_t>(4, std::min(width, height) / 6);
    geometry.fontPixel = std::max<uint32_t>(1, geometry.side / 10);
    geometry.rampTop = height - height / 4;
    geometry.digitsX = 2 * geometry.side + geometry.side / 2;
    geometry.digitsY = geometry.side / 4;
    return geometry;
}

uint64_t NumberEnd(const Geometry& geometry, uint32_t frame) noexcept
{
    return geometry.digitsX + uint64_t{DigitCount(frame)} * FontAdvance * geometry.fontPixel;
}

uint64_t FirstChangedColumn(const Geometry& geometry, uint32_t before, uint32_t after) noexcept
{
    const uint32_t digits = DigitCount(after);
    // A change in the digit count shifts every digit, so the whole number may differ.
    if (DigitCount(before) != digits)
        return geometry.digitsX;
    uint32_t first = digits;
    // From the last digit to the first: the leftmost change is found last.
    for (uint32_t i = digits; i-- > 0; before /= 10, after /= 10)
        if (before % 10 != after % 10)
            first = i;
    // When no digit changed, first stays at digits and the result equals NumberEnd; for 41 to 42
    // it is digitsX + 6 * fontPixel.
    return geometry.digitsX + uint64_t{first} * FontAdvance * geometry.fontPixel;
}

Rgb ColourAt(const Geometry& geometry, uint32_t frame, uint32_t sx, uint32_t sy) noexcept
{
    const uint32_t s = geometry.side;
    // The marker squares win over digits and bars.
    if (sy < s && sx < s)
        return Black;
    if (sy < s && sx < 2 * s)
        return MarkerRed;
    if (const uint32_t fontRow = FontRowOf(geometry, sy); fontRow < FontHeight)
        if (DigitPixel(geometry, frame, sx, fontRow))
            return Black;
    if (sy < geometry.rampTop)
        return BarColours[uint64_t{sx} * 8 / geometry.width];
    // sx 0 gives 16 and sx width-1 gives 240; the max with 1 avoids a division by zero when width
    // is 1.
    const auto level = static_cast<uint8_t>(16 + uint64_t{sx} * 224 / std::max<uint32_t>(1, geometry.width - 1));
    return {level, level, level};
}

// Bits 5..3: the font row plus one (0: none); bit 2: the marker; bit 1: the
// ramp; bit 0: the row's parity (a colour filter's row).
uint32_t RowKind(const Geometry& geometry, uint32_t sy) noexcept
{
    const uint32_t fontRow = FontRowOf(geometry, sy);
    const uint32_t font = fontRow < FontHeight ? fontRow + 1 : 0;
    // At most 7 << 3 | 7 = 63, so every kind stays below KindCount.
    return font << 3 | (sy < geometry.side ? 4u : 0u) | (sy >= geometry.rampTop ? 2u : 0u) | (sy & 1);
}

bool IsFontRow(uint32_t kind) noexcept
{
    return (kind >> 3) != 0;
}

} // namespace CVynUSB3::Sim::TestPicture
