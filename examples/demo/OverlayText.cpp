/*
 * Draws short captions onto an overlay surface with a small built-in bitmap font. A caption is
 * first a filled box CaptionWidth by CaptionHeight, then each character's set font pixels are
 * filled as squares of scale surface pixels, moving kAdvance font pixels right per character. All
 * drawing goes through FillClipped, so any part that falls off the surface is dropped.
 */
#include "OverlayText.h"

#include <algorithm>
#include <array>

namespace VynDemo {


namespace {

constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 7;
// One font pixel between characters and around the text.
constexpr int32_t kAdvance = kGlyphWidth + 1;

// Rows top to bottom, bit 4 the leftmost pixel.
using Glyph = std::array<uint8_t, kGlyphHeight>;

constexpr Glyph kDigits[10] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr Glyph kPoint = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
constexpr Glyph kF = {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08};
constexpr Glyph kP = {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10};
constexpr Glyph kS = {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E};
constexpr Glyph kBlank = {};

// Any other character, a space included, gets the blank glyph, which draws nothing but still takes
// its advance.
const Glyph& GlyphOf(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return kDigits[c - '0'];
    switch (c) {
    case '.':
        return kPoint;
    case 'f':
        return kF;
    case 'p':
        return kP;
    case 's':
        return kS;
    default:
        return kBlank;
    }
}

// Fills the part of the rectangle that lies on the surface.
void FillClipped(VynUSB3::OverlaySurface& surface, int32_t left, int32_t top, int32_t width, int32_t height,
                 uint32_t color) noexcept
{
    // Bounds are cut to the surface: left -3 with width 10 fills x from 0 to 6, and a width or
    // height of 0 or less fills nothing.
    const int32_t right = std::min(left + width, surface.Width);
    const int32_t bottom = std::min(top + height, surface.Height);
    for (int32_t y = std::max(top, 0); y < bottom; ++y)
        for (int32_t x = std::max(left, 0); x < right; ++x)
            surface.At(x, y) = color;
}

} // namespace

int32_t CaptionWidth(std::string_view text, const Caption& style) noexcept
{
    // The +1 is the left margin, and the gap after the last character serves as the right one:
    // "30.0 fps" at scale 2 gives (8 * 6 + 1) * 2 = 98.
    return (static_cast<int32_t>(text.size()) * kAdvance + 1) * style.scale;
}

int32_t CaptionHeight(const Caption& style) noexcept
{
    // Two font pixels of margin, one above and one below: at scale 2 this is (7 + 2) * 2 = 18.
    return (kGlyphHeight + 2) * style.scale;
}

void DrawCaption(VynUSB3::OverlaySurface& surface, int32_t x, int32_t y, std::string_view text, const Caption& style) noexcept
{
    const int32_t scale = style.scale;
    FillClipped(surface, x, y, CaptionWidth(text, style), CaptionHeight(style), style.box);
    // Glyphs start one font pixel inside the box; rows are drawn one font pixel down through row +
    // 1.
    int32_t left = x + scale;
    for (const char c : text) {
        const Glyph& glyph = GlyphOf(c);
        for (int32_t row = 0; row < kGlyphHeight; ++row)
            for (int32_t column = 0; column < kGlyphWidth; ++column)
                if ((glyph[static_cast<size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) != 0)
                    FillClipped(surface, left + column * scale, y + (row + 1) * scale, scale, scale,
                                 style.ink);
        left += kAdvance * scale;
    }
}

} // namespace VynDemo
