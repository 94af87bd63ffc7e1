// The kernels for the x86-64 baseline (SSE2).
#include "imaging/convert/ConversionKernels.h"

#if VYN_X86_KERNELS

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#define VYN_KERNEL_NS Baseline
#include "imaging/convert/KernelBody.inl"

namespace CVynUSB3::ConversionKernels {

const KernelSet& BaselineKernels()
{
    static constexpr KernelSet kSet{"SSE2", &Baseline::Convert};
    return kSet;
}

} // namespace CVynUSB3::ConversionKernels

#endif // VYN_X86_KERNELS
