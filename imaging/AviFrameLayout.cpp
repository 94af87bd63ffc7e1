/*
 * Works out the row layout an AVI frame must have for its fourcc and maps a picture's rows onto
 * it. AviFrameLayout gives the target layout. SameRows tells whether the source bytes can be
 * written unchanged. RowsFitIn checks that a buffer holds every row. FileRowsOf builds the walk
 * over the rows, first row and signed step, that gwavi_add_frame_rows writes out.
 */
#include "imaging/AviFrameLayout.h"

#include <cstddef>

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

bool RowsFitIn(const PictureRows& rows, uint64_t available) noexcept
{
    if (rows.height == 0)
        return true;
    if (rows.stride < rows.rowBytes || available < rows.rowBytes)
        return false;
    // Dividing instead of multiplying height - 1 by stride cannot overflow. Stride 0 passes the
    // check above only when rowBytes is 0, which fits in any buffer.
    return rows.stride == 0 || rows.height - 1 <= (available - rows.rowBytes) / rows.stride;
}

AviFrameRows FileRowsOf(const uint8_t* pixels, const PictureRows& source, const PictureRows& target) noexcept
{
    AviFrameRows rows;
    rows.count = static_cast<size_t>(target.height);
    rows.rowBytes = static_cast<size_t>(target.rowBytes);
    rows.rowPadding = static_cast<size_t>(target.stride - target.rowBytes);
    // The file's first row is the picture's top or bottom row; where the
    // source stores it is the other question.
    const bool reversed = source.bottomUp != target.bottomUp && source.height > 1;
    const auto stride = static_cast<ptrdiff_t>(source.stride);
    // When reversed, the walk starts at the source's last stored row and moves back one stride per
    // row.
    rows.first = reversed ? pixels + (source.height - 1) * source.stride : pixels;
    rows.step = reversed ? -stride : stride;
    return rows;
}

} // namespace CVynUSB3
