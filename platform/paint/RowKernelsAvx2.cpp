// The row converters for processors with AVX2; this file alone is compiled
// with -mavx2 (see platform/paint/library.cmake) and is only called when the
// processor reports AVX2.
#include "platform/paint/RowKernels.h"

#if VYN_X86_ROW_KERNELS

#include <immintrin.h>

namespace CVynUSB3::Platform::RowKernels {
namespace {

using V256 = __m256i;

inline void Store256(uint32_t* p, V256 v)
{
    _mm256_storeu_si256(reinterpret_cast<V256*>(p), v);
}

// Eight pixels of a BGR row: bytes 0-15 in the low lane and 12-27 in the
// high one, so that each lane holds four whole pixels; one load of 32 bytes.
inline V256 LoadBgr8(const uint8_t* p)
{
    const V256 lanes = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const V256*>(p)), lanes);
}

// Pixels to convert one by one before out + i lies on a 32-byte boundary (a
// surface's rows start anywhere past malloc's 16-byte alignment): half the
// stores would otherwise straddle two cache lines.
inline size_t PixelsBeforeAlignment(const uint32_t* out, size_t count)
{
    const size_t misaligned = (reinterpret_cast<uintptr_t>(out) & 31) / 4;
    const size_t head = misaligned == 0 || reinterpret_cast<uintptr_t>(out) % 4 != 0 ? 0 : 8 - misaligned;
    return head < count ? head : count;
}

// Eight bytes, in both lanes.
inline V256 Broadcast8(const uint8_t* p)
{
    int64_t bytes;
    __builtin_memcpy(&bytes, p, 8);
    return _mm256_set1_epi64x(bytes);
}

inline uint32_t Bgr(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

void Bgr24(uint32_t* out, const uint8_t* in, size_t count)
{
    const V256 spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1,
                                         6, 7, 8, -1, 9, 10, 11, -1);
    size_t i = 0;
    for (const size_t head = PixelsBeforeAlignment(out, count); i < head; ++i)
        out[i] = Bgr(in + 3 * i);
    // Eight pixels take 24 bytes but a load reads 32: a step runs only
    // while at least three more pixels follow its eight.
    for (; i + 35 <= count; i += 32) {
        const uint8_t* p = in + 3 * i;
        const V256 a = _mm256_shuffle_epi8(LoadBgr8(p), spread);
        const V256 b = _mm256_shuffle_epi8(LoadBgr8(p + 24), spread);
        const V256 c = _mm256_shuffle_epi8(LoadBgr8(p + 48), spread);
        const V256 d = _mm256_shuffle_epi8(LoadBgr8(p + 72), spread);
        Store256(out + i, a);
        Store256(out + i + 8, b);
        Store256(out + i + 16, c);
        Store256(out + i + 24, d);
    }
    for (; i + 11 <= count; i += 8)
        Store256(out + i, _mm256_shuffle_epi8(LoadBgr8(in + 3 * i), spread));
    for (; i < count; ++i)
        out[i] = Bgr(in + 3 * i);
}

void Grey8(uint32_t* out, const uint8_t* in, size_t count)
{
    // Eight levels in each lane; each lane takes four of them into the three
    // colour bytes of its pixels.
    const V256 spread = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1, 4, 4, 4, -1, 5, 5, 5, -1, 6,
                                         6, 6, -1, 7, 7, 7, -1);
    size_t i = 0;
    for (const size_t head = PixelsBeforeAlignment(out, count); i < head; ++i)
        out[i] = in[i] * 0x010101u;
    for (; i + 32 <= count; i += 32) {
        const uint8_t* p = in + i;
        Store256(out + i, _mm256_shuffle_epi8(Broadcast8(p), spread));
        Store256(out + i + 8, _mm256_shuffle_epi8(Broadcast8(p + 8), spread));
        Store256(out + i + 16, _mm256_shuffle_epi8(Broadcast8(p + 16), spread));
        Store256(out + i + 24, _mm256_shuffle_epi8(Broadcast8(p + 24), spread));
    }
    for (; i + 8 <= count; i += 8)
        Store256(out + i, _mm256_shuffle_epi8(Broadcast8(in + i), spread));
    for (; i < count; ++i)
        out[i] = in[i] * 0x010101u;
}

} // namespace

const RowKernelSet& Avx2RowKernels()
{
    static constexpr RowKernelSet kSet{"AVX2", &Bgr24, &Grey8};
    return kSet;
}

} // namespace CVynUSB3::Platform::RowKernels

#endif // VYN_X86_ROW_KERNELS
