#pragma once

// A plain per-pixel model of the conversions, written from the pixel
// formulas and the geometry rules, for checking the kernels against.

#include "imaging/ImageDescriptor.h"
#include "imaging/PixelConversion.h"

#include <cstdint>
#include <vector>

namespace ConversionReference {

using namespace CVynUSB3;

struct Pixel {
    int r, g, b;
    int mono8;
    int mono16;
};

inline int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline Pixel FromYuv(int y, int u, int v)
{
    const int b = Clamp((64 * y + 113 * (u - 128) + 32) >> 6);
    const int g = Clamp((64 * y - 21 * (u - 128) - 45 * (v - 128) + 32) >> 6);
    const int r = Clamp((64 * y + 90 * (v - 128) + 32) >> 6);
    return {r, g, b, y, y};
}

inline Pixel FromRgb(int r, int g, int b)
{
    const uint32_t sum = 19595u * r + 38470u * g + 7471u * b + 32768u;
    return {r, g, b, static_cast<int>(sum >> 16), static_cast<int>(sum >> 8)};
}

// Pixel x of a source row.
inline Pixel SourcePixel(ColorCoding coding, const uint8_t* row, uint64_t width, uint64_t x)
{
    switch (coding.GetId()) {
    case ColorCoding::Mono8:
    case ColorCoding::Raw8: return {row[x], row[x], row[x], row[x], 2 * row[x]};
    case ColorCoding::Mono16:
    case ColorCoding::Raw16: {
        const int w = row[2 * x] | (row[2 * x + 1] << 8);
        return {w >> 8, w >> 8, w >> 8, w >> 8, w};
    }
    case ColorCoding::RGB24: return FromRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    case ColorCoding::YUV422: {
        const uint64_t pair = x / 2 * 4;
        const int u = row[pair];
        const int y = row[pair + 1 + 2 * (x % 2)];
        // An odd width leaves the last pixel without V.
        const int v = x / 2 * 2 + 1 < width ? row[pair + 2] : 128;
        return FromYuv(y, u, v);
    }
    default: return {0, 0, 0, 0, 0};
    }
}

// Writes a pixel at column x of destination row `row` (plane rows for planar).
inline void StorePixel(ColorCoding coding, const Pixel& p, uint8_t* body, const ImageDescriptor& d, uint64_t x,
                       uint64_t row, bool zero)
{
    uint8_t* at = body + row * d.Stride;
    const uint8_t r = zero ? 0 : p.r, g = zero ? 0 : p.g, b = zero ? 0 : p.b, a = zero ? 0 : 255;
    switch (coding.GetId()) {
    case ColorCoding::Mono8: at[x] = zero ? 0 : p.mono8; break;
    case ColorCoding::Mono16:
        at[2 * x] = zero ? 0 : p.mono16 & 0xFF;
        at[2 * x + 1] = zero ? 0 : p.mono16 >> 8;
        break;
    case ColorCoding::RGB24: at += 3 * x; at[0] = r; at[1] = g; at[2] = b; break;
    case ColorCoding::BGR24: at += 3 * x; at[0] = b; at[1] = g; at[2] = r; break;
    case ColorCoding::BGRA32: at += 4 * x; at[0] = b; at[1] = g; at[2] = r; at[3] = a; break;
    case ColorCoding::ARGB32: at += 4 * x; at[0] = a; at[1] = r; at[2] = g; at[3] = b; break;
    case ColorCoding::RGB24Planar: {
        const uint64_t plane = d.Stride * d.Height;
        at[x] = r;
        at[plane + x] = g;
        at[2 * plane + x] = b;
        break;
    }
    default: break;
    }
}

struct Position {
    uint64_t x, y;
};

// Mirror first, then turn counter-clockwise one quarter at a time.
inline Position Place(uint64_t x, uint64_t y, uint64_t width, uint64_t height, FlipMode flip, RotateMode rotate)
{
    if (flip == FlipMode::Horizontal || flip == FlipMode::Diagonal)
        x = width - 1 - x;
    if (flip == FlipMode::Vertical || flip == FlipMode::Diagonal)
        y = height - 1 - y;
    for (uint32_t turn = 0; turn < static_cast<uint32_t>(rotate); ++turn) {
        // A quarter turn counter-clockwise: the right edge becomes the top row.
        const uint64_t nx = y;
        const uint64_t ny = width - 1 - x;
        x = nx;
        y = ny;
        const uint64_t w = width;
        width = height;
        height = w;
    }
    return {x, y};
}

inline uint64_t PixelBytes(ColorCoding coding)
{
    return coding == ColorCoding::RGB24Planar ? 1 : coding.GetHalfBytesPerPixel() / 2;
}

// Expected destination bytes after converting source lines first ... first +
// count - 1 into `expected` (which holds the destination's prior bytes).
inline void Convert(const ConstImageView& source, std::vector<uint8_t>& expected, const ImageDescriptor& to,
                    uint64_t first, uint64_t count, FlipMode flip, RotateMode rotate)
{
    const ImageDescriptor& from = source.Descriptor;
    const bool clear = from.ColorCoding == ColorCoding::Float32;
    for (uint64_t y = first; y < first + count; ++y) {
        const uint8_t* row = source.Body + y * from.Stride;
        for (uint64_t x = 0; x < from.Width; ++x) {
            const Pixel p = clear ? Pixel{} : SourcePixel(from.ColorCoding, row, from.Width, x);
            const Position at = Place(x, y, from.Width, from.Height, flip, rotate);
            StorePixel(to.ColorCoding, p, expected.data(), to, at.x, at.y, clear);
        }
    }
}

// Zeroes the bytes beyond the pixels of every destination row.
inline void ZeroPadding(std::vector<uint8_t>& expected, const ImageDescriptor& to)
{
    const uint64_t planes = to.ColorCoding.GetPlanes();
    const uint64_t rowBytes = to.Width * PixelBytes(to.ColorCoding);
    for (uint64_t p = 0; p < planes; ++p)
        for (uint64_t y = 0; y < to.Height; ++y)
            for (uint64_t i = rowBytes; i < to.Stride; ++i)
                expected[(p * to.Height + y) * to.Stride + i] = 0;
}

} // namespace ConversionReference
