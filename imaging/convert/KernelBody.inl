// The conversion kernels, written once and compiled once per instruction set.
// The including file defines VYN_KERNEL_NS (a namespace unique to its
// instruction set), and VYN_KERNEL_PORTABLE for the set without vector
// instructions, and includes only <cstddef>, <cstdint>, <cstring> and (for
// the vector sets) <immintrin.h> before this file, so that no shared inline
// code is ever compiled here with instructions its other users may lack.

namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS {
namespace {

using S = SourceKind;
using D = DestinationKind;

// Pixels converted at a time through a buffer that stays in the first-level cache.
constexpr size_t kChunk = 256;
// Quarter turns convert tiles of 64 source lines by 64 pixels and transpose
// them in blocks of 16 x 16: the source rows and destination columns of a
// tile stay in the cache, and each destination row receives whole cache
// lines.
constexpr size_t kTileLines = 64;
constexpr size_t kTileWidth = 64;

inline size_t Min(size_t a, size_t b)
{
    return a < b ? a : b;
}

struct Planes {
    uint8_t* p[3];
};

constexpr size_t SourceBytes(S s)
{
    return s == S::Mono8 ? 1 : s == S::RGB24 ? 3 : 2;
}

constexpr size_t OutBytes(D d)
{
    switch (d) {
    case D::Mono8: return 1;
    case D::Mono16: return 2;
    case D::RGB24: return 3;
    case D::BGR24: return 3;
    case D::BGRA32: return 4;
    case D::ARGB32: return 4;
    case D::RGB24Planar: return 1;
    default: return 0;
    }
}

constexpr size_t PlaneCount(D d)
{
    return d == D::RGB24Planar ? 3 : 1;
}

// Same bytes in and out: rows are copied, reversed or transposed directly.
constexpr bool IsIdentity(S s, D d)
{
    return (s == S::Mono8 && d == D::Mono8) || (s == S::Mono16 && d == D::Mono16) || (s == S::RGB24 && d == D::RGB24);
}

inline void Store16(uint8_t* p, uint16_t v)
{
    __builtin_memcpy(p, &v, 2);
}

inline void Store32(uint8_t* p, uint32_t v)
{
    __builtin_memcpy(p, &v, 4);
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

inline uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 luma weights in 16-bit fixed point (they add up to 65536).
inline uint32_t LumaSum(uint32_t r, uint32_t g, uint32_t b)
{
    return 19595 * r + 38470 * g + 7471 * b + 32768;
}

inline uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r)
{
    return b | (g << 8) | (r << 16) | 0xFF000000u;
}

// BT.601 colour differences in units of 1/64, rounded once.
inline uint32_t YuvBgra(int y, int u, int v)
{
    const int y64 = 64 * y + 32;
    const int du = u - 128;
    const int dv = v - 128;
    return Bgra(Clamp8((y64 + 113 * du) >> 6), Clamp8((y64 - 21 * du - 45 * dv) >> 6), Clamp8((y64 + 90 * dv) >> 6));
}

// YUV 4:2:2 stores pairs U, Y0, V, Y1. The last pixel of an odd-width row
// has no V in its row and is taken as colourless in V.
struct YuvPixel {
    int y, u, v;
};

inline YuvPixel ReadYuv(const uint8_t* row, size_t width, size_t x)
{
    const uint8_t* pair = row + (x & ~size_t{1}) * 2;
    return {pair[1 + 2 * (x & 1)], pair[0], (x | 1) < width ? pair[2] : 128};
}

// ---------------------------------------------------------------- scalar forms
// Each converts pixels x0 ... x0 + n - 1 of one source row into n contiguous
// destination pixels.

template <S s>
void ToMono8Scalar(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        const size_t x = x0 + i;
        if constexpr (s == S::Mono8)
            out[i] = row[x];
        else if constexpr (s == S::Mono16)
            out[i] = row[2 * x + 1];
        else if constexpr (s == S::RGB24)
            out[i] = static_cast<uint8_t>(LumaSum(row[3 * x], row[3 * x + 1], row[3 * x + 2]) >> 16);
        else if constexpr (s == S::YUV422)
            out[i] = static_cast<uint8_t>(ReadYuv(row, width, x).y);
    }
}

template <S s>
void ToMono16Scalar(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        const size_t x = x0 + i;
        uint16_t v = 0;
        if constexpr (s == S::Mono8)
            v = static_cast<uint16_t>(2 * row[x]);
        else if constexpr (s == S::Mono16)
            v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
        else if constexpr (s == S::RGB24)
            v = static_cast<uint16_t>(LumaSum(row[3 * x], row[3 * x + 1], row[3 * x + 2]) >> 8);
        else if constexpr (s == S::YUV422)
            v = static_cast<uint16_t>(ReadYuv(row, width, x).y);
        Store16(out + 2 * i, v);
    }
}

template <S s>
void ToBgraScalar(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        const size_t x = x0 + i;
        uint32_t p = 0;
        if constexpr (s == S::Mono8)
            p = Bgra(row[x], row[x], row[x]);
        else if constexpr (s == S::Mono16)
            p = Bgra(row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]);
        else if constexpr (s == S::RGB24)
            p = Bgra(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        else if constexpr (s == S::YUV422) {
            const YuvPixel yuv = ReadYuv(row, width, x);
            p = YuvBgra(yuv.y, yuv.u, yuv.v);
        }
        Store32(out + 4 * i, p);
    }
}

// RGB 24 bit to BGR 24 bit (and back): the first and third byte of each pixel trade places.
inline void SwapRedBlueScalar(const uint8_t* in, size_t n, uint8_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t first = in[3 * i];
        out[3 * i] = in[3 * i + 2];
        out[3 * i + 1] = in[3 * i + 1];
        out[3 * i + 2] = first;
    }
}

template <D d>
void PackBgraScalar(const uint8_t* bgra, size_t n, const Planes& out)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bgra + 4 * i;
        if constexpr (d == D::ARGB32) {
            Store32(out.p[0] + 4 * i, __builtin_bswap32(Load32(p)));
        } else if constexpr (d == D::BGR24) {
            out.p[0][3 * i] = p[0];
            out.p[0][3 * i + 1] = p[1];
            out.p[0][3 * i + 2] = p[2];
        } else if constexpr (d == D::RGB24) {
            out.p[0][3 * i] = p[2];
            out.p[0][3 * i + 1] = p[1];
            out.p[0][3 * i + 2] = p[0];
        } else if constexpr (d == D::RGB24Planar) {
            out.p[0][i] = p[2];
            out.p[1][i] = p[1];
            out.p[2][i] = p[0];
        }
    }
}

// out[c * outStep + r * k] = in[r * inPitch + c * k] for an h x w tile.
template <size_t k>
void TransposeScalar(const uint8_t* in, ptrdiff_t inPitch, size_t h, size_t w, uint8_t* out, ptrdiff_t outStep)
{
    for (size_t c = 0; c < w; ++c) {
        uint8_t* o = out + static_cast<ptrdiff_t>(c) * outStep;
        const uint8_t* i = in + c * k;
        for (size_t r = 0; r < h; ++r, i += inPitch, o += k)
            __builtin_memcpy(o, i, k);
    }
}

} // namespace
} // namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS

#if defined(VYN_KERNEL_PORTABLE)
#include "imaging/convert/KernelPortable.inl"
#else
#include "imaging/convert/KernelSimd.inl"
#endif

namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS {
namespace {

// ---------------------------------------------------------------- one row

template <S s, D d>
void ConvertRow(const uint8_t* row, size_t width, size_t x0, size_t n, const Planes& out)
{
    constexpr size_t k = OutBytes(d);
    if constexpr (s == S::Clear) {
        for (size_t p = 0; p < PlaneCount(d); ++p)
            __builtin_memset(out.p[p], 0, n * k);
    } else if constexpr (IsIdentity(s, d)) {
        __builtin_memcpy(out.p[0], row + x0 * k, n * k);
    } else if constexpr (d == D::Mono8) {
        ToMono8<s>(row, width, x0, n, out.p[0]);
    } else if constexpr (d == D::Mono16) {
        ToMono16<s>(row, width, x0, n, out.p[0]);
    } else if constexpr (d == D::RGB24Planar && (s == S::Mono8 || s == S::Mono16)) {
        ToMono8<s>(row, width, x0, n, out.p[0]);
        __builtin_memcpy(out.p[1], out.p[0], n);
        __builtin_memcpy(out.p[2], out.p[0], n);
    } else if constexpr (s == S::RGB24 && d == D::BGR24) {
        SwapRedBlue(row + 3 * x0, n, out.p[0]);
    } else if constexpr (d == D::BGRA32) {
        ToBgra<s>(row, width, x0, n, out.p[0]);
    } else {
        alignas(64) uint8_t bgra[kChunk * 4];
        for (size_t done = 0; done < n; done += kChunk) {
            const size_t c = Min(kChunk, n - done);
            ToBgra<s>(row, width, x0 + done, c, bgra);
            Planes part{};
            for (size_t p = 0; p < PlaneCount(d); ++p)
                part.p[p] = out.p[p] + done * k;
            PackBgra<d>(bgra, c, part);
        }
    }
}

// ---------------------------------------------------------------- geometry

template <S s, D d>
void RunRows(const Job& job)
{
    constexpr size_t k = OutBytes(d);
    constexpr size_t planes = PlaneCount(d);
    const size_t width = job.width;
    const size_t rowBytes = width * k;
    const size_t padding = job.destinationStride - rowBytes;
    for (size_t y = job.firstLine; y < job.firstLine + job.lineCount; ++y) {
        const uint8_t* row = job.sourceBody + y * job.sourceStride;
        const size_t yd = job.mirrorY ? job.height - 1 - y : y;
        Planes out{};
        for (size_t p = 0; p < planes; ++p)
            out.p[p] = job.destinationBody + p * job.destinationPlaneSize + yd * job.destinationStride;
        if (!job.mirrorX) {
            ConvertRow<s, d>(row, width, 0, width, out);
        } else if constexpr (IsIdentity(s, d)) {
            Reverse<k>(row, width, out.p[0]);
        } else {
            alignas(64) uint8_t chunk[planes][kChunk * k];
            for (size_t x0 = 0; x0 < width; x0 += kChunk) {
                const size_t c = Min(kChunk, width - x0);
                Planes tmp{};
                for (size_t p = 0; p < planes; ++p)
                    tmp.p[p] = chunk[p];
                ConvertRow<s, d>(row, width, x0, c, tmp);
                for (size_t p = 0; p < planes; ++p)
                    Reverse<k>(chunk[p], c, out.p[p] + (width - x0 - c) * k);
            }
        }
        if (padding != 0) {
            for (size_t p = 0; p < planes; ++p)
                __builtin_memset(out.p[p] + rowBytes, 0, padding);
        }
    }
}

template <S s, D d>
void RunTiles(const Job& job)
{
    constexpr size_t k = OutBytes(d);
    constexpr size_t planes = PlaneCount(d);
    const size_t width = job.width;
    const size_t end = job.firstLine + job.lineCount;
    const ptrdiff_t dstStride = static_cast<ptrdiff_t>(job.destinationStride);
    alignas(64) uint8_t tile[planes][kTileLines][kTileWidth * k];

    for (size_t ys = job.firstLine; ys < end; ys += kTileLines) {
        const size_t h = Min(kTileLines, end - ys);
        // Source line y lands in destination column y, or H - 1 - y when the
        // lines run backwards; reading the tile's rows backwards then keeps
        // every destination row segment in increasing order.
        const size_t firstColumn = job.mirrorY ? job.height - ys - h : ys;
        for (size_t xs = 0; xs < width; xs += kTileWidth) {
            const size_t w = Min(kTileWidth, width - xs);
            const uint8_t* in[planes];
            ptrdiff_t pitch = 0;
            if constexpr (IsIdentity(s, d)) {
                in[0] = job.sourceBody + ys * job.sourceStride + xs * k;
                pitch = static_cast<ptrdiff_t>(job.sourceStride);
            } else {
                for (size_t r = 0; r < h; ++r) {
                    Planes tmp{};
                    for (size_t p = 0; p < planes; ++p)
                        tmp.p[p] = tile[p][r];
                    ConvertRow<s, d>(job.sourceBody + (ys + r) * job.sourceStride, width, xs, w, tmp);
                }
                for (size_t p = 0; p < planes; ++p)
                    in[p] = tile[p][0];
                pitch = static_cast<ptrdiff_t>(kTileWidth * k);
            }
            // Source column x lands in destination row x, or W - 1 - x.
            const size_t firstRow = job.mirrorX ? width - 1 - xs : xs;
            const ptrdiff_t rowStep = job.mirrorX ? -dstStride : dstStride;
            for (size_t p = 0; p < planes; ++p) {
                const uint8_t* src = in[p];
                ptrdiff_t srcPitch = pitch;
                if (job.mirrorY) {
                    src += static_cast<ptrdiff_t>(h - 1) * pitch;
                    srcPitch = -pitch;
                }
                uint8_t* dst = job.destinationBody + p * job.destinationPlaneSize + firstRow * job.destinationStride +
                               firstColumn * k;
                Transpose<k>(src, srcPitch, h, w, dst, rowStep);
            }
        }
    }

    const size_t rowBytes = job.height * k;
    if (job.ownsRowPadding && job.destinationStride > rowBytes) {
        for (size_t p = 0; p < planes; ++p) {
            for (size_t yd = 0; yd < width; ++yd)
                __builtin_memset(job.destinationBody + p * job.destinationPlaneSize + yd * job.destinationStride +
                                     rowBytes,
                                 0, job.destinationStride - rowBytes);
        }
    }
}

template <S s, D d>
void Run(const Job& job)
{
    if (job.transpose)
        RunTiles<s, d>(job);
    else
        RunRows<s, d>(job);
}

using RunFn = void (*)(const Job&);

template <S s>
constexpr RunFn kRowOf[static_cast<size_t>(D::Count)] = {
    &Run<s, D::Mono8>, &Run<s, D::RGB24>,  &Run<s, D::Mono16>,     &Run<s, D::BGR24>,
    &Run<s, D::BGRA32>, &Run<s, D::ARGB32>, &Run<s, D::RGB24Planar>,
};

constexpr const RunFn* kTable[static_cast<size_t>(S::Count)] = {
    kRowOf<S::Mono8>, kRowOf<S::Mono16>, kRowOf<S::RGB24>, kRowOf<S::YUV422>, kRowOf<S::Clear>,
};

void Convert(const Job& job)
{
    kTable[static_cast<size_t>(job.source)][static_cast<size_t>(job.destination)](job);
}

} // namespace
} // namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS
