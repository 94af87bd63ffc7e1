/*
 * Reads a bitmap info header field by field and checks it against what painting can draw, then
 * fills a Dib whose pointers borrow from the given spans. The result is built in a local and
 * copied out only once every check has passed.
 */
#include "platform/paint/Dib.h"

#include <cstring>
#include <limits>

namespace CVynUSB3::Platform {
namespace {

constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;

// Little-endian, one byte at a time, so unaligned header fields read the same on any host.
uint32_t Read32(const uint8_t* at) noexcept
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Read16(const uint8_t* at) noexcept
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

} // namespace

bool ReadDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, Dib& dib) noexcept
{
    if (info.size() < kInfoHeaderSize)
        return false;
    const uint8_t* at = info.data();
    const uint32_t headerSize = Read32(at);
    const auto width = static_cast<int32_t>(Read32(at + 4));
    const auto height = static_cast<int32_t>(Read32(at + 8));
    const uint16_t planes = Read16(at + 12);
    const uint16_t bitCount = Read16(at + 14);
    const uint32_t compression = Read32(at + 16);
    uint32_t paletteEntries = Read32(at + 32);

    if (headerSize < kInfoHeaderSize || headerSize > info.size() || planes != 1 || compression != kUncompressed)
        return false;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    // The lowest int32_t is refused because Rows() negates a negative height, and that one value
    // has no positive counterpart.
    if (width < 0 || height == std::numeric_limits<int32_t>::min())
        return false;

    Dib read;
    read.Width = width;
    read.Height = height;
    read.BitCount = bitCount;
    if (bitCount == 8) {
        // Zero, or a count past what 8 bits can index, means 256 entries.
        if (paletteEntries == 0 || paletteEntries > 256)
            paletteEntries = 256;
        // Divides instead of multiplying so a huge count cannot overflow; headerSize is at most
        // info.size(), so the subtraction cannot wrap.
        if ((info.size() - headerSize) / 4 < paletteEntries)
            return false;
        read.Palette = at + headerSize;
        read.PaletteEntries = paletteEntries;
    }
    // Rows x stride cannot overflow: both are below 2^31 and 2^33.
    const uint64_t needed = static_cast<uint64_t>(read.Rows()) * read.Stride();
    if (bits.size() < needed)
        return false;
    read.Bits = bits.data();
    dib = read;
    return true;
}

} // namespace CVynUSB3::Platform
