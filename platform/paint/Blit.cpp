/*
 * Draws one surface onto another in two ways: TransparentBlit scales a source rectangle onto a
 * destination by nearest neighbour and skips pixels whose colour matches a key, and Blit copies a
 * rectangle unscaled, one memcpy per row. Both cut the destination to the target surface before
 * touching pixels, so every inner loop only indexes rows and columns already known to lie inside
 * both surfaces.
 */
#include "platform/paint/NearestMapping.h"
#include "platform/paint/Primitives.h"

#include <algorithm>
#include <cstring>

namespace CVynUSB3::Platform {

void TransparentBlit(Surface& target, const Rect& destination, const Surface& source, const Rect& sourceRect,
                     Color transparent)
{
    // An empty destination returns here, which also keeps the axes below from dividing by a zero
    // destination length.
    if (destination.IsEmpty() || sourceRect.IsEmpty() || !Inside(sourceRect, source.Width(), source.Height()))
        return;
    const Rect clip = Intersect(destination, target.Bounds());
    if (clip.IsEmpty())
        return;

    // The mappings span the whole destination, not the clip, so a clipped pixel takes the same
    // source pixel it would take unclipped; e.g. destination 0..8 from source 0..4 clipped from
    // column 3 starts at source 3 * 4 / 8 = 1.
    const NearestAxis horizontal(destination.Left, destination.Width(), sourceRect.Left, sourceRect.Width());
    const NearestAxis vertical(destination.Top, destination.Height(), sourceRect.Top, sourceRect.Height());
    // One column table with scale 1, so its entries index a row's pixels directly, serves every
    // row of the clip.
    const std::vector<uint32_t> columns = horizontal.Table(clip.Left, clip.Right, 1);
    const Color key = transparent & kColorMask;
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
        uint32_t* out = target.Row(y) + clip.Left;
        const uint32_t* in = source.Row(vertical.SourceOf(y));
        for (size_t i = 0; i < columns.size(); ++i) {
            const uint32_t pixel = in[columns[i]];
            // Only the bits under kColorMask are compared, on both the pixel and the key.
            if ((pixel & kColorMask) != key)
                out[i] = pixel;
        }
    }
}

void Blit(Surface& target, int32_t x, int32_t y, const Surface& source, const Rect& sourceRect)
{
    const Rect from = Intersect(sourceRect, source.Bounds());
    if (from.IsEmpty())
        return;
    // Where the clipped source lands, cut to the target, in 64 bits so far
    // positions cannot wrap.
    const int64_t dx = static_cast<int64_t>(x) - sourceRect.Left;
    const int64_t dy = static_cast<int64_t>(y) - sourceRect.Top;
    const int64_t left = std::max<int64_t>(from.Left + dx, 0);
    const int64_t top = std::max<int64_t>(from.Top + dy, 0);
    const int64_t right = std::min<int64_t>(from.Right + dx, target.Width());
    const int64_t bottom = std::min<int64_t>(from.Bottom + dy, target.Height());
    if (right <= left || bottom <= top)
        return;
    const Rect to{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                  static_cast<int32_t>(bottom)};
    // The width is positive after the check above, and a row pixel is one uint32_t of 4 bytes.
    const auto bytes = static_cast<size_t>(to.Width()) * 4;
    for (int32_t row = to.Top; row < to.Bottom; ++row) {
        // Row and column are mapped back by (dy, dx) into from, since to lies inside from shifted
        // by (dx, dy), so they fit in 32 bits.
        const uint32_t* in = source.Row(static_cast<int32_t>(row - dy)) + (to.Left - dx);
        std::memcpy(target.Row(row) + to.Left, in, bytes);
    }
}

} // namespace CVynUSB3::Platform
