// The row converters in plain C++, built on every architecture.
#include "platform/paint/RowKernels.h"

#include <cstring>

namespace CVynUSB3::Platform::RowKernels {
namespace {

void Bgr24(uint32_t* out, const uint8_t* in, size_t count)
{
    if (count == 0)
        return;
    // Four bytes read per pixel, the fourth (the next pixel's) masked off;
    // the last pixel is read alone so as not to read past the row.
    const size_t whole = count - 1;
    for (size_t i = 0; i < whole; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, in + 3 * i, 4);
        out[i] = pixel & 0x00FFFFFFu;
    }
    const uint8_t* p = in + 3 * whole;
    out[whole] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

void Grey8(uint32_t* out, const uint8_t* in, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] * 0x010101u;
}

} // namespace

const RowKernelSet& PortableRowKernels()
{
    static constexpr RowKernelSet kSet{"portable", &Bgr24, &Grey8};
    return kSet;
}

} // namespace CVynUSB3::Platform::RowKernels
