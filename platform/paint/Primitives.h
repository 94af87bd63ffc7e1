#pragma once

#include "platform/paint/Dib.h"
#include "platform/paint/Geometry.h"
#include "platform/paint/Surface.h"

#include <cstdint>

namespace CVynUSB3::Platform {

// The painting primitives a live display needs. Scaling is nearest
// neighbour ("colour on colour"): each destination pixel takes the source
// pixel it falls on, rows and columns are dropped or repeated, never
// blended. The destination is clipped to the target surface; a source
// rectangle that leaves its source draws nothing. Source rectangles of DIBs
// count rows from the top, whatever the DIB's row order.

// The DIB's sourceRect scaled onto `destination` of the target.
void StretchDib(Surface& target, const Rect& destination, const Dib& source, const Rect& sourceRect);

// The source's sourceRect scaled onto `destination`, leaving the target's
// pixel wherever the source pixel's colour is `transparent`.
void TransparentBlit(Surface& target, const Rect& destination, const Surface& source, const Rect& sourceRect,
                     Color transparent);

// The source's sourceRect copied unscaled with its top left at (x, y); both
// rectangles are clipped to their surfaces.
void Blit(Surface& target, int32_t x, int32_t y, const Surface& source, const Rect& sourceRect);

} // namespace CVynUSB3::Platform
