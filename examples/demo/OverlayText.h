#pragma once

#include "VynUSB3/LiveControl.h"

#include <cstdint>
#include <string_view>

namespace VynDemo {

// Short captions on the live window's overlay: digits, '.', ' ', 'f', 'p'
// and 's' of a 5 x 7 pixel font, each font pixel a square of `scale`
// surface pixels, on a box of `box` colour with a margin of one font pixel.
// Other characters are left blank. What falls off the surface is clipped.
struct Caption {
    int32_t scale = 1;
    uint32_t ink = 0x00FFFFFF;
    uint32_t box = 0x00202020;
};

// The width and height the caption of `text` covers, box included.
int32_t CaptionWidth(std::string_view text, const Caption& style) noexcept;
int32_t CaptionHeight(const Caption& style) noexcept;

// Draws the caption with the box's top left at (x, y).
void DrawCaption(VynUSB3::OverlaySurface& surface, int32_t x, int32_t y, std::string_view text,
                 const Caption& style) noexcept;

} // namespace VynDemo
