#pragma once

// Reads the samples of a streamed frame back from its bytes, from the
// layouts the camera sends (not from the code that makes them): for tests
// that check the frames against the picture and against single samples.

#include "sim/StreamSettings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace PatternBytes {

using namespace CVynUSB3::Sim;

struct Layout {
    uint32_t channels;    // per pixel (per plane), byte order
    uint32_t sampleBytes; // 0: packed
};

inline Layout LayoutOf(uint8_t coding)
{
    switch (coding) {
    case StreamCoding::Mono8:
    case StreamCoding::SignedMono8:
    case StreamCoding::Raw8:
    case StreamCoding::RGB24Planar: return {1, 1};
    case StreamCoding::Mono16:
    case StreamCoding::Raw16:
    case StreamCoding::SignedRGB48: return {1, 2};
    case StreamCoding::Float32: return {1, 4};
    case StreamCoding::YUV444:
    case StreamCoding::RGB24:
    case StreamCoding::BGR24: return {3, 1};
    case StreamCoding::RGB48: return {3, 2};
    case StreamCoding::BGRA32:
    case StreamCoding::ARGB32: return {4, 1};
    default: return {3, 0}; // YUV 4:1:1 and 4:2:2: Y, U, V; the 12-bit codings: one
    }
}

// Sample `channel` of output pixel (x, y) (channel: in byte order; the
// plane of the planar coding; Y, U, V for YUV 4:1:1 and 4:2:2, whose U and
// V are the group's).
inline uint32_t SampleAt(const StreamSettings& s, const std::vector<uint8_t>& image, uint32_t x, uint32_t y,
                         uint32_t channel)
{
    const uint32_t w = s.width;
    auto u16 = [&](size_t at) { return uint32_t{image.at(at)} | uint32_t{image.at(at + 1)} << 8; };
    switch (s.colorCoding) {
    case StreamCoding::RGB24Planar: return image.at((size_t{channel} * s.height + y) * w + x);
    case StreamCoding::YUV422: {
        const size_t pair = (size_t{y} * w + x) / 2 * 4;
        return channel == 0 ? image.at(pair + 1 + 2 * (x % 2)) : image.at(pair + (channel == 1 ? 0 : 2));
    }
    case StreamCoding::YUV411: {
        static constexpr uint32_t lumaAt[4] = {1, 2, 4, 5};
        const size_t group = (size_t{y} * w + x) / 4 * 6;
        return channel == 0 ? image.at(group + lumaAt[x % 4]) : image.at(group + (channel == 1 ? 0 : 3));
    }
    case StreamCoding::Mono12:
    case StreamCoding::Raw12: {
        const size_t pair = (size_t{y} * w + x) / 2 * 3;
        return x % 2 == 0 ? uint32_t{image.at(pair)} << 4 | (image.at(pair + 1) & 0xF)
                          : uint32_t{image.at(pair + 2)} << 4 | image.at(pair + 1) >> 4;
    }
    default: break;
    }
    const Layout layout = LayoutOf(s.colorCoding);
    const size_t at = ((size_t{y} * w + x) * layout.channels + channel) * layout.sampleBytes;
    if (layout.sampleBytes == 1)
        return image.at(at);
    if (layout.sampleBytes == 2)
        return u16(at);
    return u16(at) | u16(at + 2) << 16;
}

struct Colour {
    int r, g, b;
};

// What output pixel (x, y) shows as 8-bit levels: colour codings as R, G,
// B (YUV through the host's conversion formulas), monochrome and raw ones
// as a grey of their top 8 bits (the level, signed ones shifted back).
inline Colour ColourAt(const StreamSettings& s, const std::vector<uint8_t>& image, uint32_t x, uint32_t y)
{
    auto at = [&](uint32_t c) { return static_cast<int>(SampleAt(s, image, x, y, c)); };
    auto grey = [](int v) { return Colour{v, v, v}; };
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    auto yuv = [&](int luma, int u, int v) {
        return Colour{clamp((64 * luma + 90 * (v - 128) + 32) >> 6),
                      clamp((64 * luma - 21 * (u - 128) - 45 * (v - 128) + 32) >> 6),
                      clamp((64 * luma + 113 * (u - 128) + 32) >> 6)};
    };
    switch (s.colorCoding) {
    case StreamCoding::Mono8:
    case StreamCoding::Raw8: return grey(at(0));
    case StreamCoding::SignedMono8: return grey(at(0) ^ 0x80);
    case StreamCoding::Mono16:
    case StreamCoding::Raw16: return grey(at(0) >> 8);
    case StreamCoding::SignedRGB48: return grey((at(0) >> 8) ^ 0x80);
    case StreamCoding::Mono12:
    case StreamCoding::Raw12: return grey(at(0) >> 4);
    case StreamCoding::Float32: {
        const float value = std::bit_cast<float>(SampleAt(s, image, x, y, 0));
        return grey(static_cast<int>(value * 256.0f));
    }
    case StreamCoding::YUV444: return yuv(at(1), at(0), at(2));
    case StreamCoding::YUV422:
    case StreamCoding::YUV411: return yuv(at(0), at(1), at(2));
    case StreamCoding::RGB24:
    case StreamCoding::RGB24Planar: return {at(0), at(1), at(2)};
    case StreamCoding::RGB48: return {at(0) >> 8, at(1) >> 8, at(2) >> 8};
    case StreamCoding::BGR24:
    case StreamCoding::BGRA32: return {at(2), at(1), at(0)};
    case StreamCoding::ARGB32: return {at(1), at(2), at(3)};
    default: return {-1, -1, -1};
    }
}

inline bool IsColour(uint8_t coding)
{
    switch (coding) {
    case StreamCoding::YUV411:
    case StreamCoding::YUV422:
    case StreamCoding::YUV444:
    case StreamCoding::RGB24:
    case StreamCoding::RGB48:
    case StreamCoding::BGR24:
    case StreamCoding::BGRA32:
    case StreamCoding::ARGB32:
    case StreamCoding::RGB24Planar: return true;
    default: return false;
    }
}

inline bool IsRaw(uint8_t coding)
{
    return coding == StreamCoding::Raw8 || coding == StreamCoding::Raw16 || coding == StreamCoding::Raw12;
}

} // namespace PatternBytes
