// The kernels for processors with AVX2; this file alone is compiled with
// -mavx2 (see imaging/library.cmake) and is only called when the processor
// reports AVX2.
#include "imaging/convert/ConversionKernels.h"

#if VYN_X86_KERNELS

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#define VYN_KERNEL_NS Avx2
#include "imaging/convert/KernelBody.inl"

namespace CVynUSB3::ConversionKernels {

const KernelSet& Avx2Kernels()
{
    static constexpr KernelSet kSet{"AVX2", &Avx2::Convert};
    return kSet;
}

} // namespace CVynUSB3::ConversionKernels

#endif // VYN_X86_KERNELS
