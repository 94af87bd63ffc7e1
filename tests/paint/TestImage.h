#pragma once

#include "platform/paint/Dib.h"
#include "platform/paint/Surface.h"

#include <cstdint>
#include <vector>

namespace PaintTest {

using CVynUSB3::Platform::Color;

// A colour that differs at every position of an image up to 256 x 256.
inline Color PatternColor(int32_t x, int32_t y) noexcept
{
    return static_cast<Color>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * 7 + y * 3) & 0xFF));
}

// A DIB of the pattern (8-bit: pixel index (x + 3y) mod 256, with a palette
// whose entry i is PatternColor(i, i), or grey i as mono frames carry), held
// with its bytes.
class TestDib {
public:
    TestDib(int32_t width, int32_t height, uint16_t bitCount, bool bottomUp, bool greyPalette = false)
        : width_(width), height_(height), bitCount_(bitCount), bottomUp_(bottomUp), grey_(greyPalette)
    {
        const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
        bits_.assign(stride * static_cast<size_t>(height), 0xEE); // padding stays visible if ever read
        if (bitCount == 8)
            for (uint32_t i = 0; i < 256; ++i) {
                const Color c = greyPalette ? i * 0x010101u : PatternColor(static_cast<int32_t>(i), static_cast<int32_t>(i));
                palette_.insert(palette_.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
            }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = bits_.data() + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
            for (int32_t x = 0; x < width; ++x) {
                const Color c = Expected(x, y);
                uint8_t* p = row + static_cast<size_t>(x) * bitCount / 8;
                if (bitCount == 8) {
                    p[0] = Index(x, y);
                } else {
                    p[0] = uint8_t(c);
                    p[1] = uint8_t(c >> 8);
                    p[2] = uint8_t(c >> 16);
                    if (bitCount == 32)
                        p[3] = 0x5A; // never shown, never compared
                }
            }
        }
    }

    // The colour that row y from the top, column x, shows.
    Color Expected(int32_t x, int32_t y) const noexcept
    {
        if (bitCount_ == 8) {
            const int32_t i = Index(x, y);
            return grey_ ? static_cast<Color>(i) * 0x010101u : PatternColor(i, i);
        }
        return PatternColor(x, y);
    }

    CVynUSB3::Platform::Dib View() const noexcept
    {
        CVynUSB3::Platform::Dib dib;
        dib.Width = width_;
        dib.Height = bottomUp_ ? height_ : -height_;
        dib.BitCount = bitCount_;
        dib.Palette = palette_.empty() ? nullptr : palette_.data();
        dib.PaletteEntries = static_cast<uint32_t>(palette_.size() / 4);
        dib.Bits = bits_.data();
        return dib;
    }

private:
    static uint8_t Index(int32_t x, int32_t y) noexcept { return static_cast<uint8_t>(x + 3 * y); }

    int32_t width_;
    int32_t height_;
    uint16_t bitCount_;
    bool bottomUp_;
    bool grey_;
    std::vector<uint8_t> palette_;
    std::vector<uint8_t> bits_;
};

} // namespace PaintTest
