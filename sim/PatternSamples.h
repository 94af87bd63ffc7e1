#pragma once

#include "sim/StreamSettings.h"
#include "sim/TestPicture.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3::Sim {

// How the test picture becomes the samples of a colour coding. Each sample
// is the picture's level for its channel with low bits that vary (a hash of
// head, frame, sensor position and channel): an 8-bit sample is the level
// with its low 3 bits flipped, a wider one carries that byte in its top 8
// bits and hash bits below. Signed codings hold the level minus 128 (its top
// bit flipped); Float 32 bit holds its 16-bit sample / 65536. Both parts
// combine by XOR, so that rows can be made from a picture row and a hash row.
namespace PatternSamples {

enum class Role : uint8_t { Luma, Filter, R, G, B, Alpha, Y, U, V };
enum class Packing : uint8_t {
    Plain,    // samples one after the other, little-endian
    YUV422,   // U Y0 V Y1: the chroma of a pair's first pixel
    YUV411,   // U Y0 Y1 V Y2 Y3: the chroma of a group's first pixel
    Packed12, // pairs in 3 bytes: p0 11..4, p0 3..0 | p1 3..0 << 4, p1 11..4
};

struct Shape {
    Packing packing = Packing::Plain;
    uint32_t planes = 1;   // 3 for the planar coding: one channel each
    uint32_t channels = 1; // per pixel of a plane, in byte order
    Role roles[4] = {};    // of each channel, or of each plane
    uint32_t sampleBits = 8; // 8, 12 or 16
    bool isSigned = false;
    bool isFloat = false; // rows are made as 16-bit samples, then turned to floats

    // Channels a pixel counts for its hash (all planes').
    uint32_t HashChannels() const noexcept { return planes * channels; }
    Role RoleOf(uint32_t plane, uint32_t channel) const noexcept { return roles[plane + channel]; }
};

// Raises ArgumentException for a coding the camera does not send.
Shape ShapeOf(uint8_t coding);

// The picture's 8-bit level of `role` for a pixel of that colour at sensor
// position (sx, sy).
uint8_t Level(Role role, TestPicture::Rgb colour, ColorFilter filter, uint32_t sx, uint32_t sy) noexcept;
// A sample with that level and no hash bits, and the hash bits of hash word
// `hash` (the alpha channel has none).
uint32_t PictureSample(const Shape& shape, Role role, uint8_t level) noexcept;
uint32_t HashBits(const Shape& shape, Role role, uint32_t hash) noexcept;
// The float the camera sends for a 16-bit sample.
inline float FloatOf(uint32_t sample16) noexcept
{
    return static_cast<float>(sample16) * (1.0f / 65536.0f);
}

// Bytes of `pixels` pixels of one plane as rows are made (Float 32 bit: as
// 16-bit samples); `pixels` a multiple of 4 for the packed codings.
size_t MadeBytes(const Shape& shape, size_t pixels) noexcept;
// Packs the samples of `pixels` pixels (channels[c][x]) into `out`.
void Pack(const Shape& shape, const uint32_t* const* channels, size_t pixels, uint8_t* out) noexcept;

} // namespace PatternSamples

} // namespace CVynUSB3::Sim
