/*
 * Finds, on first use, the kernel sets this processor runs and hands out the widest for
 * conversions or any one by index. The portable set always comes first, then SSE2 and AVX2 when
 * the processor reports them, so the list runs narrowest first.
 */
#include "imaging/convert/KernelSelection.h"

#include "core/Exception.h"
#include "platform/os/VectorSets.h"

namespace CVynUSB3::ConversionKernels {

namespace {

struct Available {
    const KernelSet* sets[3];
    size_t count;
};

Available FindAvailableSets() noexcept
{
    Available available{{&PortableKernels()}, 1};
#if VYN_X86_KERNELS
    const Platform::VectorSets& usable = Platform::UsableVectorSets();
    if (usable.sse2)
        available.sets[available.count++] = &BaselineKernels();
    if (usable.avx2)
        available.sets[available.count++] = &Avx2Kernels();
#endif
    return available;
}

const Available& AvailableSets() noexcept
{
    static const Available available = FindAvailableSets();
    return available;
}

} // namespace

const KernelSet& SelectedKernels()
{
    const Available& available = AvailableSets();
    // The portable set makes count at least 1, so the last entry, the widest set, always exists.
    return *available.sets[available.count - 1];
}

size_t AvailableKernelSetCount()
{
    return AvailableSets().count;
}

const KernelSet& AvailableKernelSet(size_t index)
{
    if (index >= AvailableSets().count)
        throw ArgumentOutOfRangeException(L"index");
    return *AvailableSets().sets[index];
}

} // namespace CVynUSB3::ConversionKernels
