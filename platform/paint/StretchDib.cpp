/*
 * Paints a rectangle of an 8-, 24- or 32-bit DIB into a surface with nearest-neighbour scaling,
 * clipped to the surface. A vertical nearest mapping chooses each row's source row, and a
 * destination row whose source row matches the one above is copied from the surface rather than
 * converted again. When the widths match, each row is a contiguous run converted by the selected
 * row kernels or by a palette lookup. Otherwise a table of source byte offsets, one per clipped
 * column, drives per-pixel converters.
 */
#include "platform/paint/NearestMapping.h"
#include "platform/paint/Primitives.h"
#include "platform/paint/RowKernels.h"

#include <array>
#include <cstring>

namespace CVynUSB3::Platform {
namespace {

// columns[i] is a byte offset into the source row for output pixel i; with one byte per pixel it
// is also the palette index's position.
void Row8(uint32_t* out, const uint8_t* in, const uint32_t* columns, size_t count,
          const std::array<uint32_t, 256>& palette) noexcept
{
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i)
        out[i] = palette[in[columns[i]]];
}

// The grey palette of mono frames: an index is its own grey level.
void Row8Grey(uint32_t* out, const uint8_t* in, const uint32_t* columns, size_t count) noexcept
{
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i)
        out[i] = in[columns[i]] * 0x010101u;
}

// Reads exactly three bytes per pixel and leaves the fourth output byte 0, so no read goes past a
// pixel's own bytes.
void Row24(uint32_t* out, const uint8_t* in, const uint32_t* columns, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in + columns[i];
        out[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
}

void Row32(uint32_t* out, const uint8_t* in, const uint32_t* columns, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i, in + columns[i], 4);
}

// Rows whose columns are copied one to one (the picture is not scaled across).
void Run8(uint32_t* out, const uint8_t* in, size_t count, const std::array<uint32_t, 256>& palette) noexcept
{
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i)
        out[i] = palette[in[i]];
}

// True only for the exact ramp where entry i is B = G = R = i, e.g. entry 0x80 must be 0x808080. A
// palette of fewer than 256 entries is never grey, since its missing entries stay 0 and entry 255
// must be 0xFFFFFF.
bool IsGrey(const std::array<uint32_t, 256>& palette) noexcept
{
    for (uint32_t i = 0; i < palette.size(); ++i)
        if (palette[i] != i * 0x010101u)
            return false;
    return true;
}

// Each DIB palette entry is four bytes, B, G, R and one unused, and becomes 0x00RRGGBB. Entries
// past PaletteEntries or past 256 stay 0, so a pixel indexing them paints black.
std::array<uint32_t, 256> PaletteColors(const Dib& source) noexcept
{
    std::array<uint32_t, 256> colors{};
    for (uint32_t i = 0; i < source.PaletteEntries && i < colors.size(); ++i) {
        const uint8_t* entry = source.Palette + 4 * static_cast<size_t>(i);
        colors[i] = static_cast<uint32_t>(entry[0]) | static_cast<uint32_t>(entry[1]) << 8 |
                    static_cast<uint32_t>(entry[2]) << 16;
    }
    return colors;
}

// Paints the rows of clip: each from its source row with paintRow(out, row),
// or, where enlarging repeats a source row, as a copy of the row just painted.
template <class PaintRow>
void PaintRows(Surface& target, const Rect& clip, const NearestAxis& vertical, const Dib& source, PaintRow&& paintRow)
{
    const auto bytes = static_cast<size_t>(clip.Width()) * 4;
    // -1 is no source row, so the first clip row is always painted from the source.
    int32_t previous = -1;
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
        uint32_t* out = target.Row(y) + clip.Left;
        const int32_t sourceRow = vertical.SourceOf(y);
        // Enlarging twice vertically maps two destination rows to one source row; the second is a
        // copy of the first, which was painted in this same call, so y - 1 is never a row left
        // over from earlier.
        if (sourceRow == previous) {
            std::memcpy(out, target.Row(y - 1) + clip.Left, bytes);
            continue;
        }
        previous = sourceRow;
        paintRow(out, source.RowFromTop(sourceRow));
    }
}

} // namespace

void StretchDib(Surface& target, const Rect& destination, const Dib& source, const Rect& sourceRect)
{
    // Empty rectangles, missing bits or a source rectangle outside the DIB draw nothing; so does
    // any depth other than 8, 24 or 32.
    if (destination.IsEmpty() || sourceRect.IsEmpty() || source.Bits == nullptr ||
        !Inside(sourceRect, source.Width, source.Rows()))
        return;
    if (source.BitCount != 8 && source.BitCount != 24 && source.BitCount != 32)
        return;
    const Rect clip = Intersect(destination, target.Bounds());
    if (clip.IsEmpty())
        return;

    const uint32_t bytesPerPixel = source.BitCount / 8u;
    // Both mappings use the whole destination rectangle, not the clip, so a clipped paint picks
    // the same source pixels as an unclipped one.
    const NearestAxis vertical(destination.Top, destination.Height(), sourceRect.Top, sourceRect.Height());
    const auto count = static_cast<size_t>(clip.Width());
    // Only 8-bit sources need it; other depths get an unused zero palette.
    const std::array<uint32_t, 256> palette = source.BitCount == 8 ? PaletteColors(source) : std::array<uint32_t, 256>{};
    const bool grey = source.BitCount == 8 && IsGrey(palette);

    // Not scaled across: each row is a run of source pixels, converted
    // without the column table by the widest row kernels this process runs.
    if (sourceRect.Width() == destination.Width()) {
        const RowKernels::RowKernelSet& kernels = RowKernels::SelectedRowKernels();
        // The source column under clip.Left: destination.Left 10, clip.Left 15 (cut by the
        // surface's edge) and sourceRect.Left 100 give column 105.
        const size_t firstColumn = static_cast<size_t>(sourceRect.Left + (clip.Left - destination.Left));
        PaintRows(target, clip, vertical, source, [&](uint32_t* out, const uint8_t* row) {
            const uint8_t* in = row + firstColumn * bytesPerPixel;
            switch (source.BitCount) {
            case 8:
                if (grey)
                    kernels.grey8(out, in, count);
                else
                    Run8(out, in, count, palette);
                break;
            case 24:
                kernels.bgr24(out, in, count);
                break;
            default:
                // 32-bit source rows are already BGRX in memory and are copied whole.
                std::memcpy(out, in, count * 4);
                break;
            }
        });
        return;
    }

    const NearestAxis horizontal(destination.Left, destination.Width(), sourceRect.Left, sourceRect.Width());
    // Built once, for the clip's columns only, and reused by every row that is converted.
    const std::vector<uint32_t> columns = horizontal.Table(clip.Left, clip.Right, bytesPerPixel);
    PaintRows(target, clip, vertical, source, [&](uint32_t* out, const uint8_t* in) {
        switch (source.BitCount) {
        case 8:
            if (grey)
                Row8Grey(out, in, columns.data(), count);
            else
                Row8(out, in, columns.data(), count, palette);
            break;
        case 24:
            Row24(out, in, columns.data(), count);
            break;
        default:
            Row32(out, in, columns.data(), count);
            break;
        }
    });
}

} // namespace CVynUSB3::Platform
