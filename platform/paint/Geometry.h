#pragma once

#include <algorithm>
#include <cstdint>

namespace CVynUSB3::Platform {

// A rectangle of pixels from (Left, Top) up to, not including, (Right, Bottom).
struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    static constexpr Rect FromSize(int32_t x, int32_t y, int32_t width, int32_t height) noexcept
    {
        return Rect{x, y, x + width, y + height};
    }
    constexpr int32_t Width() const noexcept { return Right - Left; }
    constexpr int32_t Height() const noexcept { return Bottom - Top; }
    constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The part of a that lies inside b (empty when they do not meet).
constexpr Rect Intersect(const Rect& a, const Rect& b) noexcept
{
    return Rect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
}

} // namespace CVynUSB3::Platform
