// The kernels in plain C++, built on every architecture: the set that runs
// when the processor has none of the vector sets, and the only one in a
// build with VYN_PORTABLE_KERNELS_ONLY.
#include "imaging/convert/ConversionKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#define VYN_KERNEL_NS Portable
#define VYN_KERNEL_PORTABLE 1
#include "imaging/convert/KernelBody.inl"

namespace CVynUSB3::ConversionKernels {

const KernelSet& PortableKernels()
{
    static constexpr KernelSet kSet{"portable", &Portable::Convert};
    return kSet;
}

} // namespace CVynUSB3::ConversionKernels
