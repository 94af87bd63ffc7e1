// Vector forms of the kernels' inner loops. Each takes the same arguments as
// its scalar form in KernelBody.inl and gives the same bytes; the scalar form
// finishes what the vectors leave (row tails, partial tiles). SSE2 forms serve
// every kernel set; AVX2 forms replace them where the including file enables
// AVX2.

namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS {
namespace {

using V128 = __m128i;

inline V128 Load128(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const V128*>(p));
}

inline void Store128(uint8_t* p, V128 v)
{
    _mm_storeu_si128(reinterpret_cast<V128*>(p), v);
}

#if defined(__AVX2__)
using V256 = __m256i;

inline V256 Load256(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const V256*>(p));
}

inline void Store256(uint8_t* p, V256 v)
{
    _mm256_storeu_si256(reinterpret_cast<V256*>(p), v);
}

// Two 16-byte loads into the low and high lanes.
inline V256 LoadLanes(const uint8_t* low, const uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(low)), Load128(high), 1);
}

// Sixteen pixels of YUV 4:2:2 as opaque BGRA (see YuvToBgra8).
inline void YuvToBgra16(V256 pairs, V256& first, V256& second)
{
    // Lanes take pixels 0-3 and 8-11 | 4-7 and 12-15, so that the
    // interleaves below leave the pixels in order.
    pairs = _mm256_permute4x64_epi64(pairs, 0xD8);
    const V256 y = _mm256_srli_epi16(pairs, 8);
    // Each pixel's U and V as one 16-bit lane (U low), then the colour terms
    // as unsigned-by-signed byte products: 113 U, 90 V, -21 U - 45 V; the
    // offsets of U - 128 and V - 128 join the rounding constant.
    const V256 uv = _mm256_shuffle_epi8(pairs, _mm256_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14, 0,
                                                                2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14));
    auto term = [&](int16_t factors, int offset) {
        const V256 product = _mm256_maddubs_epi16(uv, _mm256_set1_epi16(factors));
        return _mm256_srai_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(static_cast<int16_t>(offset))), 6);
    };
    const V256 b = _mm256_add_epi16(y, term(113, 32 - 113 * 128));
    const V256 r = _mm256_add_epi16(y, term(90 << 8, 32 - 90 * 128));
    const V256 gg = _mm256_add_epi16(y, term(static_cast<int16_t>(0xD3EB), 32 + 21 * 128 + 45 * 128));
    const V256 bytesBr = _mm256_packus_epi16(b, r);
    const V256 bytesGa = _mm256_packus_epi16(gg, _mm256_set1_epi16(255));
    const V256 bg = _mm256_unpacklo_epi8(bytesBr, bytesGa);
    const V256 ra = _mm256_unpackhi_epi8(bytesBr, bytesGa);
    first = _mm256_unpacklo_epi16(bg, ra);
    second = _mm256_unpackhi_epi16(bg, ra);
}

// Luma of RGB 24 bit pixels, (19595 R + 38470 G + 7471 B + 32768) >> shift
// with shift 16 (bytes) or 8 (16-bit values); 38470 G is taken as two
// products 19235 G so that every factor fits a signed 16-bit lane.
template <int shift>
size_t RgbLuma(const uint8_t* rgb, size_t n, uint8_t* out)
{
    const V256 rbMask = _mm256_setr_epi8(0, -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1, 0, -1, 2, -1, 3, -1,
                                         5, -1, 6, -1, 8, -1, 9, -1, 11, -1);
    const V256 ggMask = _mm256_setr_epi8(1, -1, 1, -1, 4, -1, 4, -1, 7, -1, 7, -1, 10, -1, 10, -1, 1, -1, 1, -1, 4, -1,
                                         4, -1, 7, -1, 7, -1, 10, -1, 10, -1);
    const V256 rbWeights = _mm256_set1_epi32((7471 << 16) | 19595);
    const V256 ggWeights = _mm256_set1_epi16(19235);
    const V256 half = _mm256_set1_epi32(32768);
    // Eight pixels: lanes hold pixels 0-3 and 4-7 (the high lane's load
    // reads four bytes beyond them, hence the slack in the loop bounds).
    auto eight = [&](const uint8_t* p) {
        const V256 px = LoadLanes(p, p + 12);
        const V256 rb = _mm256_madd_epi16(_mm256_shuffle_epi8(px, rbMask), rbWeights);
        const V256 gg = _mm256_madd_epi16(_mm256_shuffle_epi8(px, ggMask), ggWeights);
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(rb, gg), half), shift);
    };
    size_t i = 0;
    if constexpr (shift == 16) {
        const V256 order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (; i + 34 <= n; i += 32) {
            const uint8_t* p = rgb + 3 * i;
            const V256 a = _mm256_packus_epi32(eight(p), eight(p + 24));
            const V256 b = _mm256_packus_epi32(eight(p + 48), eight(p + 72));
            Store256(out + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order));
        }
    } else {
        for (; i + 18 <= n; i += 16) {
            const uint8_t* p = rgb + 3 * i;
            Store256(out + 2 * i, _mm256_permute4x64_epi64(_mm256_packus_epi32(eight(p), eight(p + 24)), 0xD8));
        }
    }
    return i;
}
#endif

// ---------------------------------------------------------------- mono

// The high byte of each 16-bit value: Mono 16 bit to 8 bit, and the Y of
// YUV 4:2:2 (pixel x's Y is byte 2x + 1 in either case).
inline size_t HighBytes(const uint8_t* words, size_t n, uint8_t* out)
{
    size_t i = 0;
#if defined(__AVX2__)
    for (; i + 32 <= n; i += 32) {
        const V256 a = _mm256_srli_epi16(Load256(words + 2 * i), 8);
        const V256 b = _mm256_srli_epi16(Load256(words + 2 * i + 32), 8);
        Store256(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
#endif
    for (; i + 16 <= n; i += 16) {
        const V128 a = _mm_srli_epi16(Load128(words + 2 * i), 8);
        const V128 b = _mm_srli_epi16(Load128(words + 2 * i + 16), 8);
        Store128(out + i, _mm_packus_epi16(a, b));
    }
    return i;
}

template <S s>
void ToMono8(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    size_t done = 0;
    if constexpr (s == S::Mono8) {
        __builtin_memcpy(out, row + x0, n);
        return;
    }
    if constexpr (s == S::Mono16 || s == S::YUV422)
        done = HighBytes(row + 2 * x0, n, out);
#if defined(__AVX2__)
    if constexpr (s == S::RGB24)
        done = RgbLuma<16>(row + 3 * x0, n, out);
#endif
    ToMono8Scalar<s>(row, width, x0 + done, n - done, out + done);
}

template <S s>
void ToMono16(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    size_t i = 0;
    if constexpr (s == S::Mono8) {
        const V128 zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const V128 v = Load128(row + x0 + i);
            Store128(out + 2 * i, _mm_slli_epi16(_mm_unpacklo_epi8(v, zero), 1));
            Store128(out + 2 * i + 16, _mm_slli_epi16(_mm_unpackhi_epi8(v, zero), 1));
        }
    } else if constexpr (s == S::YUV422) {
        for (; i + 8 <= n; i += 8)
            Store128(out + 2 * i, _mm_srli_epi16(Load128(row + 2 * (x0 + i)), 8));
    }
#if defined(__AVX2__)
    if constexpr (s == S::RGB24)
        i = RgbLuma<8>(row + 3 * x0, n, out);
#endif
    ToMono16Scalar<s>(row, width, x0 + i, n - i, out + 2 * i);
}

// ---------------------------------------------------------------- BGRA

// Four grey values (the low byte of each 32-bit lane) as opaque BGRA pixels.
inline V128 GreyToBgra(V128 lanes)
{
    const V128 v = _mm_or_si128(lanes, _mm_slli_epi32(lanes, 8));
    return _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(lanes, 16)), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Eight pixels of YUV 4:2:2 (four pairs U, Y0, V, Y1) as opaque BGRA, in
// two vectors of four pixels, in 16-bit lanes. As 64 Y is a multiple of 64,
// (64 Y + t + 32) >> 6 = Y + ((t + 32) >> 6): each colour term is rounded
// and shifted once per pair, added to both Y of the pair and saturated.
inline void YuvToBgra8(V128 pairs, V128& first, V128& second)
{
    const V128 y = _mm_srli_epi16(pairs, 8);
    const V128 uv = _mm_sub_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0xFF)), _mm_set1_epi16(128));
    // B and R terms: 113 (U - 128) and 90 (V - 128); G: -21 (U - 128) - 45 (V - 128).
    const V128 br = _mm_srai_epi16(
        _mm_add_epi16(_mm_mullo_epi16(uv, _mm_setr_epi16(113, 90, 113, 90, 113, 90, 113, 90)), _mm_set1_epi16(32)), 6);
    const V128 g = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(uv, _mm_setr_epi16(-21, -45, -21, -45, -21, -45, -21, -45)), _mm_set1_epi32(32)), 6);
    const V128 b = _mm_add_epi16(y, _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xA0), 0xA0));
    const V128 r = _mm_add_epi16(y, _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xF5), 0xF5));
    const V128 gg = _mm_add_epi16(y, _mm_shufflehi_epi16(_mm_shufflelo_epi16(g, 0xA0), 0xA0));
    const V128 bytesBr = _mm_packus_epi16(b, r);
    const V128 bytesGa = _mm_packus_epi16(gg, _mm_set1_epi16(255));
    const V128 bg = _mm_unpacklo_epi8(bytesBr, bytesGa);
    const V128 ra = _mm_unpackhi_epi8(bytesBr, bytesGa);
    first = _mm_unpacklo_epi16(bg, ra);
    second = _mm_unpackhi_epi16(bg, ra);
}

template <S s>
void ToBgra(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    size_t i = 0;
    if constexpr (s == S::Mono8) {
#if defined(__AVX2__)
        const V256 spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4, 4,
                                             -1, 8, 8, 8, -1, 12, 12, 12, -1);
        const V256 alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        for (; i + 32 <= n; i += 32) {
            const uint8_t* p = row + x0 + i;
            for (size_t q = 0; q < 4; ++q) {
                const V256 v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const V128*>(p + 8 * q)));
                Store256(out + 4 * (i + 8 * q), _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
            }
        }
#endif
        const V128 zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const V128 v = Load128(row + x0 + i);
            const V128 lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
            Store128(out + 4 * i, GreyToBgra(_mm_unpacklo_epi16(lo, zero)));
            Store128(out + 4 * i + 16, GreyToBgra(_mm_unpackhi_epi16(lo, zero)));
            Store128(out + 4 * i + 32, GreyToBgra(_mm_unpacklo_epi16(hi, zero)));
            Store128(out + 4 * i + 48, GreyToBgra(_mm_unpackhi_epi16(hi, zero)));
        }
    } else if constexpr (s == S::Mono16) {
        const V128 zero = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            const V128 h = _mm_srli_epi16(Load128(row + 2 * (x0 + i)), 8);
            Store128(out + 4 * i, GreyToBgra(_mm_unpacklo_epi16(h, zero)));
            Store128(out + 4 * i + 16, GreyToBgra(_mm_unpackhi_epi16(h, zero)));
        }
    } else if constexpr (s == S::RGB24) {
#if defined(__AVX2__)
        const V256 mask = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1, 5, 4, 3,
                                           -1, 8, 7, 6, -1, 11, 10, 9, -1);
        const V256 alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        for (; i + 10 <= n; i += 8) {
            const uint8_t* p = row + 3 * (x0 + i);
            Store256(out + 4 * i, _mm256_or_si256(_mm256_shuffle_epi8(LoadLanes(p, p + 12), mask), alpha));
        }
#endif
    } else if constexpr (s == S::YUV422) {
        if (x0 % 2 != 0 && n != 0) {
            ToBgraScalar<s>(row, width, x0, 1, out);
            i = 1;
        }
        // Whole pairs only: the last pixel of an odd width is left to the scalar form.
        const size_t pairedEnd = width & ~size_t{1};
        const size_t limit = Min(n, pairedEnd > x0 ? pairedEnd - x0 : 0);
#if defined(__AVX2__)
        for (; i + 16 <= limit; i += 16) {
            V256 a, b;
            YuvToBgra16(Load256(row + 2 * (x0 + i)), a, b);
            Store256(out + 4 * i, a);
            Store256(out + 4 * i + 32, b);
        }
#endif
        for (; i + 8 <= limit; i += 8) {
            V128 a, b;
            YuvToBgra8(Load128(row + 2 * (x0 + i)), a, b);
            Store128(out + 4 * i, a);
            Store128(out + 4 * i + 16, b);
        }
    }
    ToBgraScalar<s>(row, width, x0 + i, n - i, out + 4 * i);
}

// RGB 24 bit to BGR 24 bit in one pass: each 16-byte vector turns five
// whole pixels and carries one byte of the sixth, which the next store (or
// the scalar tail) writes again.
inline void SwapRedBlue(const uint8_t* in, size_t n, uint8_t* out)
{
    size_t i = 0;
#if defined(__AVX2__)
    const V128 mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    // Twenty pixels a pass; each load reads at most sixteen bytes before the
    // row's end (i + 21 <= n leaves the sixth pixel of the last five whole).
    for (; i + 21 <= n; i += 20) {
        const uint8_t* p = in + 3 * i;
        uint8_t* q = out + 3 * i;
        const V128 a = _mm_shuffle_epi8(Load128(p), mask);
        const V128 b = _mm_shuffle_epi8(Load128(p + 15), mask);
        const V128 c = _mm_shuffle_epi8(Load128(p + 30), mask);
        const V128 d = _mm_shuffle_epi8(Load128(p + 45), mask);
        Store128(q, a);
        Store128(q + 15, b);
        Store128(q + 30, c);
        Store128(q + 45, d);
    }
    for (; i + 6 <= n; i += 5)
        Store128(out + 3 * i, _mm_shuffle_epi8(Load128(in + 3 * i), mask));
#endif
    SwapRedBlueScalar(in + 3 * i, n - i, out + 3 * i);
}

// ---------------------------------------------------------------- packing

template <D d>
void PackBgra(const uint8_t* bgra, size_t n, const Planes& out)
{
    size_t i = 0;
    if constexpr (d == D::ARGB32) {
#if defined(__AVX2__)
        const V256 swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                           11, 10, 9, 8, 15, 14, 13, 12);
        for (; i + 8 <= n; i += 8)
            Store256(out.p[0] + 4 * i, _mm256_shuffle_epi8(Load256(bgra + 4 * i), swap));
#endif
        for (; i + 4 <= n; i += 4) {
            const V128 v = Load128(bgra + 4 * i);
            const V128 ends = _mm_or_si128(_mm_slli_epi32(v, 24), _mm_srli_epi32(v, 24));
            const V128 middle = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0x00FF0000)),
                                             _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0x0000FF00)));
            Store128(out.p[0] + 4 * i, _mm_or_si128(ends, middle));
        }
    }
#if defined(__AVX2__)
    else if constexpr (d == D::BGR24 || d == D::RGB24) {
        // Four pixels to twelve bytes in each vector, then three stores of
        // sixteen bytes per sixteen pixels.
        const V128 mask = d == D::BGR24 ? _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)
                                        : _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
        for (; i + 16 <= n; i += 16) {
            const V128 a = _mm_shuffle_epi8(Load128(bgra + 4 * i), mask);
            const V128 b = _mm_shuffle_epi8(Load128(bgra + 4 * i + 16), mask);
            const V128 c = _mm_shuffle_epi8(Load128(bgra + 4 * i + 32), mask);
            const V128 e = _mm_shuffle_epi8(Load128(bgra + 4 * i + 48), mask);
            uint8_t* o = out.p[0] + 3 * i;
            Store128(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
            Store128(o + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
            Store128(o + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
        }
    } else if constexpr (d == D::RGB24Planar) {
        // Each vector of four pixels to R0-3, G0-3, B0-3, A0-3, then a 4 x 4
        // transpose of 32-bit lanes gives sixteen bytes per plane.
        const V128 mask = _mm_setr_epi8(2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12, 3, 7, 11, 15);
        for (; i + 16 <= n; i += 16) {
            const V128 a = _mm_shuffle_epi8(Load128(bgra + 4 * i), mask);
            const V128 b = _mm_shuffle_epi8(Load128(bgra + 4 * i + 16), mask);
            const V128 c = _mm_shuffle_epi8(Load128(bgra + 4 * i + 32), mask);
            const V128 e = _mm_shuffle_epi8(Load128(bgra + 4 * i + 48), mask);
            const V128 ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            const V128 ce0 = _mm_unpacklo_epi32(c, e), ce1 = _mm_unpackhi_epi32(c, e);
            Store128(out.p[0] + i, _mm_unpacklo_epi64(ab0, ce0));
            Store128(out.p[1] + i, _mm_unpackhi_epi64(ab0, ce0));
            Store128(out.p[2] + i, _mm_unpacklo_epi64(ab1, ce1));
        }
    }
#endif
    Planes rest{};
    for (size_t p = 0; p < PlaneCount(d); ++p)
        rest.p[p] = out.p[p] + i * OutBytes(d);
    PackBgraScalar<d>(bgra + 4 * i, n - i, rest);
}

// ---------------------------------------------------------------- geometry

// Byte shuffles that reverse the order of sixteen 3-byte pixels held in three
// vectors: output vector q takes, from input vector `from`, the bytes that
// mask[q][from] names (others are cleared, index 0x80).
struct ReverseRgbMasks {
    uint8_t mask[3][3][16];
    constexpr ReverseRgbMasks() : mask()
    {
        for (size_t q = 0; q < 3; ++q)
            for (size_t from = 0; from < 3; ++from)
                for (size_t byte = 0; byte < 16; ++byte) {
                    const size_t o = 16 * q + byte;
                    const size_t source = 3 * (15 - o / 3) + o % 3;
                    mask[q][from][byte] = source / 16 == from ? static_cast<uint8_t>(source % 16) : 0x80;
                }
    }
};
constexpr ReverseRgbMasks kReverseRgbMasks;

// out element i := in element n - 1 - i.
template <size_t k>
void Reverse(const uint8_t* in, size_t n, uint8_t* out)
{
    size_t i = 0;
    if constexpr (k == 1 || k == 2 || k == 4) {
        constexpr size_t perVector = 16 / k;
#if defined(__AVX2__)
        const V256 mask = k == 1 ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                                    11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                          : k == 2 ? _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12,
                                                      13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1)
                                   : _mm256_setr_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                                      15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        // The source is read forwards, so that rows stream in address order.
        for (; i + 2 * perVector <= n; i += 2 * perVector) {
            const V256 v = Load256(in + i * k);
            Store256(out + (n - i - 2 * perVector) * k, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, mask), 0x4E));
        }
#endif
        for (; i + perVector <= n; i += perVector) {
            V128 v = _mm_shuffle_epi32(Load128(in + i * k), 0x1B);
            if constexpr (k <= 2)
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
            if constexpr (k == 1)
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            Store128(out + (n - i - perVector) * k, v);
        }
    }
#if defined(__AVX2__)
    if constexpr (k == 3) {
        // Sixteen pixels (48 bytes) per step: each output vector gathers its
        // bytes from the input vectors with byte shuffles.
        const ReverseRgbMasks& m = kReverseRgbMasks;
        for (; i + 16 <= n; i += 16) {
            const uint8_t* p = in + i * 3;
            const V128 a = Load128(p), b = Load128(p + 16), c = Load128(p + 32);
            uint8_t* o = out + (n - i - 16) * 3;
            const V128 v[3] = {a, b, c};
            for (size_t q = 0; q < 3; ++q) {
                V128 r = _mm_setzero_si128();
                for (size_t from = 0; from < 3; ++from)
                    r = _mm_or_si128(r, _mm_shuffle_epi8(v[from], Load128(m.mask[q][from])));
                Store128(o + 16 * q, r);
            }
        }
    }
#endif
    // Source element j goes to n - 1 - j.
    for (size_t j = i; j < n; ++j)
        __builtin_memcpy(out + (n - 1 - j) * k, in + j * k, k);
}

// Bit-reversed indexes: loading rows and storing results in this order lets
// rounds of interleaves transpose a square block.
constexpr size_t BitReverse(size_t i, size_t bits)
{
    size_t r = 0;
    for (size_t b = 0; b < bits; ++b)
        r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

// One square block of 16 / k rows by 16 bytes: out[c * outStep + r * k] = in[r * inPitch + c * k].
template <size_t bits>
struct BitReversed {
    size_t index[size_t{1} << bits];
    constexpr BitReversed() : index()
    {
        for (size_t i = 0; i < (size_t{1} << bits); ++i)
            index[i] = BitReverse(i, bits);
    }
};

// One square block of 16 / k rows by 16 bytes: out[c * outStep + r * k] = in[r * inPitch + c * k].
template <size_t k>
inline __attribute__((always_inline)) void TransposeBlock(const uint8_t* in, ptrdiff_t inPitch, uint8_t* out,
                                                          ptrdiff_t outStep)
{
    constexpr size_t n = 16 / k;
    constexpr size_t bits = n == 16 ? 4 : n == 8 ? 3 : 2;
    static constexpr BitReversed<bits> order;
    V128 x[n], y[n];
#pragma GCC unroll 16
    for (size_t i = 0; i < n; ++i)
        x[i] = Load128(in + static_cast<ptrdiff_t>(order.index[i]) * inPitch);
#pragma GCC unroll 4
    for (size_t round = 0; round < bits; ++round) {
#pragma GCC unroll 8
        for (size_t i = 0; i < n / 2; ++i) {
            if constexpr (k == 1) {
                y[i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
                y[i + n / 2] = _mm_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
            } else if constexpr (k == 2) {
                y[i] = _mm_unpacklo_epi16(x[2 * i], x[2 * i + 1]);
                y[i + n / 2] = _mm_unpackhi_epi16(x[2 * i], x[2 * i + 1]);
            } else {
                y[i] = _mm_unpacklo_epi32(x[2 * i], x[2 * i + 1]);
                y[i + n / 2] = _mm_unpackhi_epi32(x[2 * i], x[2 * i + 1]);
            }
        }
#pragma GCC unroll 16
        for (size_t i = 0; i < n; ++i)
            x[i] = y[i];
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < n; ++i)
        Store128(out + static_cast<ptrdiff_t>(order.index[i]) * outStep, x[i]);
}

// 3-byte pixels to 4 bytes each (the fourth byte 0).
inline void Widen3To4(const uint8_t* in, size_t n, uint8_t* out)
{
    size_t i = 0;
#if defined(__AVX2__)
    const V256 mask = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1, 6,
                                       7, 8, -1, 9, 10, 11, -1);
    // The high lane's load reads four bytes beyond the eight pixels.
    for (; i + 10 <= n; i += 8)
        Store256(out + 4 * i, _mm256_shuffle_epi8(LoadLanes(in + 3 * i, in + 3 * i + 12), mask));
#endif
    for (; i < n; ++i)
        Store32(out + 4 * i, static_cast<uint32_t>(in[3 * i] | in[3 * i + 1] << 8 | in[3 * i + 2] << 16));
}

template <size_t k>
void Transpose(const uint8_t* in, ptrdiff_t inPitch, size_t h, size_t w, uint8_t* out, ptrdiff_t outStep)
{
    if constexpr (k == 1 || k == 2 || k == 4) {
        constexpr size_t n = 16 / k;
        const size_t fullRows = h / n * n, fullColumns = w / n * n;
        // Column blocks outermost: each group of destination rows is
        // finished before the next, so its cache lines are not evicted when
        // the destination stride is a power of two.
        for (size_t c = 0; c < fullColumns; c += n)
            for (size_t r = 0; r < fullRows; r += n)
                TransposeBlock<k>(in + static_cast<ptrdiff_t>(r) * inPitch + c * k, inPitch,
                                  out + static_cast<ptrdiff_t>(c) * outStep + r * k, outStep);
        // The right edge (all rows), then the bottom edge (full columns).
        TransposeScalar<k>(in + fullColumns * k, inPitch, h, w - fullColumns,
                           out + static_cast<ptrdiff_t>(fullColumns) * outStep, outStep);
        TransposeScalar<k>(in + static_cast<ptrdiff_t>(fullRows) * inPitch, inPitch, h - fullRows, fullColumns,
                           out + fullRows * k, outStep);
    } else if constexpr (k == 3) {
        // Widen the tile's 3-byte pixels to 4 bytes, transpose those, and
        // narrow each transposed row back to 3 bytes.
        alignas(64) uint8_t wide[kTileLines * kTileWidth * 4];
        alignas(64) uint8_t turned[kTileWidth * kTileLines * 4];
        constexpr ptrdiff_t widePitch = kTileWidth * 4, turnedPitch = kTileLines * 4;
        for (size_t r = 0; r < h; ++r)
            Widen3To4(in + static_cast<ptrdiff_t>(r) * inPitch, w, wide + r * widePitch);
        Transpose<4>(wide, widePitch, h, w, turned, turnedPitch);
        for (size_t c = 0; c < w; ++c)
            PackBgra<D::BGR24>(turned + c * turnedPitch, h, Planes{{out + static_cast<ptrdiff_t>(c) * outStep}});
    } else {
        TransposeScalar<k>(in, inPitch, h, w, out, outStep);
    }
}

} // namespace
} // namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS
