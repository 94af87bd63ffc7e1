// Portable forms of the kernels' inner loops: plain C++ with no
// processor-specific instructions, for machines that have none of the vector
// sets. They take the same arguments as the vector forms in KernelSimd.inl
// and give the same bytes.

namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS {
namespace {

template <S s>
void ToMono8(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    if constexpr (s == S::Mono8)
        __builtin_memcpy(out, row + x0, n);
    else
        ToMono8Scalar<s>(row, width, x0, n, out);
}

template <S s>
void ToMono16(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    ToMono16Scalar<s>(row, width, x0, n, out);
}

template <S s>
void ToBgra(const uint8_t* row, size_t width, size_t x0, size_t n, uint8_t* out)
{
    ToBgraScalar<s>(row, width, x0, n, out);
}

template <D d>
void PackBgra(const uint8_t* bgra, size_t n, const Planes& out)
{
    PackBgraScalar<d>(bgra, n, out);
}

inline void SwapRedBlue(const uint8_t* in, size_t n, uint8_t* out)
{
    SwapRedBlueScalar(in, n, out);
}

// out element i := in element n - 1 - i.
template <size_t k>
void Reverse(const uint8_t* in, size_t n, uint8_t* out)
{
    for (size_t j = 0; j < n; ++j)
        __builtin_memcpy(out + (n - 1 - j) * k, in + j * k, k);
}

template <size_t k>
void Transpose(const uint8_t* in, ptrdiff_t inPitch, size_t h, size_t w, uint8_t* out, ptrdiff_t outStep)
{
    TransposeScalar<k>(in, inPitch, h, w, out, outStep);
}

} // namespace
} // namespace CVynUSB3::ConversionKernels::VYN_KERNEL_NS
