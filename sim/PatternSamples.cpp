/*
 * Turns test-picture colours into the samples and bytes of each colour coding the simulated camera
 * sends. ShapeOf gives a coding's roles, bit width and packing. Level picks one role's 8-bit level
 * for a colour and sensor position. PictureSample and HashBits build the two parts of a sample,
 * which callers XOR. MadeBytes sizes a plane's row, and Pack writes per-channel samples into bytes
 * in the coding's order. The functions keep no state.
 */
#include "sim/PatternSamples.h"

#include "core/Exception.h"

#include <cmath>

namespace CVynUSB3::Sim::PatternSamples {

namespace {

// Roles are stored in list order, so the list is also the channels' byte order; callers pass at
// most four roles, the size of Shape::roles.
Shape Plain(std::initializer_list<Role> roles, uint32_t bits)
{
    Shape shape;
    shape.channels = static_cast<uint32_t>(roles.size());
    uint32_t i = 0;
    for (Role role : roles)
        shape.roles[i++] = role;
    shape.sampleBits = bits;
    return shape;
}

Shape Packed(Packing packing, std::initializer_list<Role> roles, uint32_t bits)
{
    Shape shape = Plain(roles, bits);
    shape.packing = packing;
    return shape;
}

// The inverse of the host's YUV to RGB conversion (B = Y + 113/64 (U - 128),
// R = Y + 90/64 (V - 128)), rounded to the nearest level.
uint8_t Chroma(int difference, int factor) noexcept
{
    // Example: pure red (255, 0, 0) has luma 76, so V is 128 + round(64 × 179 / 90) = 255 and U is
    // 128 + round(64 × −76 / 113) = 85.
    return static_cast<uint8_t>(128 + std::lround(64.0 * difference / factor));
}

uint8_t Luma(TestPicture::Rgb c) noexcept
{
    // The weights sum to 256, so a grey keeps its level after the shift by 8: white gives 255 ×
    // 256 >> 8 = 255.
    return static_cast<uint8_t>((77u * c.r + 150u * c.g + 29u * c.b) >> 8);
}

} // namespace

Shape ShapeOf(uint8_t coding)
{
    using enum Role;
    switch (coding) {
    case StreamCoding::Mono8: return Plain({Luma}, 8);
    case StreamCoding::YUV411: return Packed(Packing::YUV411, {Y, U, V}, 8);
    case StreamCoding::YUV422: return Packed(Packing::YUV422, {Y, U, V}, 8);
    // The byte order is U Y V, and each pixel carries its own chroma, unlike the packed YUV
    // codings.
    case StreamCoding::YUV444: return Plain({U, Y, V}, 8);
    case StreamCoding::RGB24: return Plain({R, G, B}, 8);
    case StreamCoding::Mono16: return Plain({Luma}, 16);
    case StreamCoding::RGB48: return Plain({R, G, B}, 16);
    case StreamCoding::SignedMono8: {
        Shape shape = Plain({Luma}, 8);
        shape.isSigned = true;
        return shape;
    }
    case StreamCoding::SignedRGB48: { // two bytes a pixel: a signed 16-bit sample
        Shape shape = Plain({Luma}, 16);
        shape.isSigned = true;
        return shape;
    }
    case StreamCoding::Raw8: return Plain({Filter}, 8);
    case StreamCoding::Raw16: return Plain({Filter}, 16);
    case StreamCoding::Mono12: return Packed(Packing::Packed12, {Luma}, 12);
    case StreamCoding::Raw12: return Packed(Packing::Packed12, {Filter}, 12);
    case StreamCoding::Float32: {
        Shape shape = Plain({Luma}, 16);
        shape.isFloat = true;
        return shape;
    }
    case StreamCoding::BGR24: return Plain({B, G, R}, 8);
    case StreamCoding::BGRA32: return Plain({B, G, R, Alpha}, 8);
    case StreamCoding::ARGB32: return Plain({Alpha, R, G, B}, 8);
    case StreamCoding::RGB24Planar: {
        // There is one channel per plane, so roles hold R, G and B as planes 0, 1 and 2, and
        // channels is reset after Plain set it to 3.
        Shape shape = Plain({R, G, B}, 8);
        shape.planes = 3;
        shape.channels = 1;
        return shape;
    }
    default:
        throw ArgumentException(L"colorCoding", L"The camera does not send this colour coding.");
    }
}

uint8_t Level(Role role, TestPicture::Rgb colour, ColorFilter filter, uint32_t sx, uint32_t sy) noexcept
{
    switch (role) {
    case Role::Luma:
    case Role::Y:
        return PatternSamples::Luma(colour);
    case Role::Filter: {
        // The filter's colours of its 2 x 2 cell, row by row: 0 R, 1 G, 2 B.
        static constexpr uint8_t cells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
        // The row is the filter number's low 2 bits and the column is the place in the 2 x 2 cell;
        // sx 1, sy 0 in filter 0 gives entry 1, the green component.
        const uint8_t which = cells[static_cast<uint8_t>(filter) & 3][(sy & 1) * 2 + (sx & 1)];
        return which == 0 ? colour.r : which == 1 ? colour.g : colour.b;
    }
    case Role::R: return colour.r;
    case Role::G: return colour.g;
    case Role::B: return colour.b;
    case Role::Alpha: return 255;
    case Role::U: return Chroma(int{colour.b} - PatternSamples::Luma(colour), 113);
    case Role::V: return Chroma(int{colour.r} - PatternSamples::Luma(colour), 90);
    }
    return 0;
}

uint32_t PictureSample(const Shape& shape, Role role, uint8_t level) noexcept
{
    // Signed codings flip the top bit, so level 200 becomes 72 while alpha stays. The shift puts
    // the byte in the sample's top 8 bits, so for 16 bits 72 becomes 18432.
    const uint32_t byte = shape.isSigned && role != Role::Alpha ? level ^ 0x80u : level;
    return byte << (shape.sampleBits - 8);
}

uint32_t HashBits(const Shape& shape, Role role, uint32_t hash) noexcept
{
    if (role == Role::Alpha)
        return 0;
    const uint32_t below = shape.sampleBits - 8;
    // The hash's low 3 bits go to the bottom of the top byte, and the next bits fill the bits
    // below. For 8 bits the mask is 0, leaving only those 3 bits. For 16 bits, hash 0x2B gives 3
    // << 8 | 5 = 0x305.
    return (hash & 7) << below | (hash >> 3 & ((1u << below) - 1));
}

size_t MadeBytes(const Shape& shape, size_t pixels) noexcept
{
    switch (shape.packing) {
    case Packing::YUV422: return pixels * 2;
    case Packing::YUV411:
    // YUV 4:1:1 spends 6 bytes on 4 pixels and Packed12 spends 3 bytes on 2, so both take 1.5
    // bytes a pixel; 640 pixels make 960 bytes.
    case Packing::Packed12: return pixels * 3 / 2;
    case Packing::Plain: break;
    }
    return pixels * shape.channels * (shape.sampleBits / 8);
}

void Pack(const Shape& shape, const uint32_t* const* channels, size_t pixels, uint8_t* out) noexcept
{
    switch (shape.packing) {
    case Packing::Plain: {
        const uint32_t bytes = shape.sampleBits / 8;
        for (size_t x = 0; x < pixels; ++x)
            for (uint32_t c = 0; c < shape.channels; ++c)
                for (uint32_t b = 0; b < bytes; ++b)
                    *out++ = static_cast<uint8_t>(channels[c][x] >> (8 * b));
        break;
    }
    case Packing::YUV422: {
        const uint32_t *y = channels[0], *u = channels[1], *v = channels[2];
        // A trailing odd pixel is dropped, and only each pair's first pixel gives the chroma.
        for (size_t x = 0; x + 1 < pixels; x += 2) {
            *out++ = static_cast<uint8_t>(u[x]);
            *out++ = static_cast<uint8_t>(y[x]);
            *out++ = static_cast<uint8_t>(v[x]);
            *out++ = static_cast<uint8_t>(y[x + 1]);
        }
        break;
    }
    case Packing::YUV411: {
        const uint32_t *y = channels[0], *u = channels[1], *v = channels[2];
        for (size_t x = 0; x + 3 < pixels; x += 4) {
            *out++ = static_cast<uint8_t>(u[x]);
            *out++ = static_cast<uint8_t>(y[x]);
            *out++ = static_cast<uint8_t>(y[x + 1]);
            *out++ = static_cast<uint8_t>(v[x]);
            *out++ = static_cast<uint8_t>(y[x + 2]);
            *out++ = static_cast<uint8_t>(y[x + 3]);
        }
        break;
    }
    case Packing::Packed12: {
        const uint32_t* s = channels[0];
        for (size_t x = 0; x + 1 < pixels; x += 2) {
            // Example: samples 0xABC and 0x123 become the bytes 0xAB, 0x3C, 0x12.
            const uint32_t p0 = s[x] & 0xFFF;
            const uint32_t p1 = s[x + 1] & 0xFFF;
            *out++ = static_cast<uint8_t>(p0 >> 4);
            *out++ = static_cast<uint8_t>((p0 & 0xF) | (p1 & 0xF) << 4);
            *out++ = static_cast<uint8_t>(p1 >> 4);
        }
        break;
    }
    }
}

} // namespace CVynUSB3::Sim::PatternSamples
