#include "imaging/AviFrameLayout.h"

#include <cstring>

namespace CVynUSB3 {

PictureRows AviFrameLayout(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const char fourcc[4]) noexcept
{
    const uint64_t rowBytes = uint64_t{width} * bytesPerPixel;
    const bool uncompressed = fourcc == nullptr || (fourcc[0] == 0 && fourcc[1] == 0 && fourcc[2] == 0 && fourcc[3] == 0);
    if (uncompressed)
        return {height, rowBytes, (rowBytes + 3) & ~uint64_t{3}, true};
    return {height, rowBytes, rowBytes, false};
}

bool SameRows(const PictureRows& source, const PictureRows& target) noexcept
{
    // A single row reads the same in either order.
    return source.height == target.height && source.rowBytes == target.rowBytes && source.stride == target.stride &&
           (source.bottomUp == target.bottomUp || source.height <= 1);
}

void ArrangeRows(const uint8_t* pixels, const PictureRows& source, const PictureRows& target,
                 std::span<uint8_t> destination) noexcept
{
    const uint64_t last = target.height - 1;
    const uint64_t padding = target.stride - target.rowBytes;
    for (uint64_t row = 0; row < target.height; ++row) {
        // The picture row (counted from the top) that goes to this file row.
        const uint64_t pictureRow = target.bottomUp ? last - row : row;
        const uint64_t sourceRow = source.bottomUp ? last - pictureRow : pictureRow;
        uint8_t* out = destination.data() + row * target.stride;
        std::memcpy(out, pixels + sourceRow * source.stride, target.rowBytes);
        std::memset(out + target.rowBytes, 0, padding);
    }
}

} // namespace CVynUSB3
