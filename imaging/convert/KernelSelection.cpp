#include "imaging/convert/KernelSelection.h"

#include "core/Exception.h"

#include <cstdlib>
#include <string_view>

namespace CVynUSB3::ConversionKernels {

namespace {

struct Available {
    const KernelSet* sets[3];
    size_t count;
};

bool PortableSetForced() noexcept
{
    const char* value = std::getenv(KernelSetVariable);
    return value != nullptr && std::string_view(value) == "portable";
}

Available FindAvailableSets() noexcept
{
    Available available{{&PortableKernels()}, 1};
    if (PortableSetForced())
        return available;
#if VYN_X86_KERNELS
    available.sets[available.count++] = &BaselineKernels();
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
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
