/*
 * Sizes and fills the pixel buffer of a software surface; the constructor goes through Resize, and
 * Fill clips its rectangle to the surface before writing.
 */
#include "platform/paint/Surface.h"

#include <algorithm>

namespace CVynUSB3::Platform {

Surface::Surface(int32_t width, int32_t height, Color fill)
{
    Resize(width, height, fill);
}

void Surface::Resize(int32_t width, int32_t height, Color fill)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Every pixel becomes fill; vector::assign keeps the existing capacity when it is large
    // enough.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    width_ = width;
    height_ = height;
}

void Surface::Fill(const Rect& r, Color color) noexcept
{
    const Rect area = Intersect(r, Bounds());
    if (area.IsEmpty())
        return;
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        std::fill(Row(y) + area.Left, Row(y) + area.Right, color);
}

} // namespace CVynUSB3::Platform
