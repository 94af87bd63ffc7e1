#pragma once

#include "imaging/Buffer.h"
#include "imaging/ImageDescriptor.h"
#include "platform/paint/Surface.h"

#include <cstdint>
#include <cstring>

namespace CVynUSB3::Testing {

// The layout of a processed frame (BMP header in front of the rows).
inline ImageDescriptor BitmapDescriptor(uint64_t width, uint64_t height, ColorCoding coding,
                                        LineOrder order = LineOrder::TopToBottom)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, ImageFormat::Bitmap);
    descriptor.BitmapLineOrder = order;
    return descriptor;
}

// A colour of its own for every pixel of frames below 4096 x 4096.
inline Platform::Color PatternColor(int32_t x, int32_t y)
{
    const auto blue = static_cast<uint32_t>((x >> 8) | ((y >> 8) << 4));
    return (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) | blue;
}

inline uint8_t PatternGrey(int32_t x, int32_t y)
{
    return static_cast<uint8_t>(x + 16 * y);
}

// What the window shows for the frame's pixel (x, y), counted from the top.
inline Platform::Color ExpectedColor(const Buffer& frame, int32_t x, int32_t y)
{
    if (frame.GetDescriptor().ColorCoding == ColorCoding::Mono8)
        return 0x010101u * PatternGrey(x, y);
    return PatternColor(x, y);
}

// Fills the frame's rows with the pattern, stored in its line order.
inline void FillPattern(Buffer& frame)
{
    const ImageDescriptor& descriptor = frame.GetDescriptor();
    const auto width = static_cast<int32_t>(descriptor.Width);
    const auto height = static_cast<int32_t>(descriptor.Height);
    const uint32_t bytes = descriptor.ColorCoding.GetHalfBytesPerPixel() / 2;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t stored = descriptor.BitmapLineOrder == LineOrder::BottomToTop ? height - 1 - y : y;
        uint8_t* row = frame.GetPayload() + static_cast<size_t>(stored) * descriptor.Stride;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + static_cast<size_t>(x) * bytes;
            if (bytes == 1) {
                *pixel = PatternGrey(x, y);
                continue;
            }
            const Platform::Color color = PatternColor(x, y);
            std::memcpy(pixel, &color, 3); // B, G, R on a little-endian machine
            if (bytes == 4)
                pixel[3] = 0xFF;
        }
    }
}

} // namespace CVynUSB3::Testing
