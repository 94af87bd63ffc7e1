/*
 * Decides once which row kernel sets this process may run, narrowest first: the portable set
 * always, then the AVX2 set in x86 builds when the processor reports it. Painting takes the last
 * and widest set; tests and benchmarks pick any set by index.
 */
#include "platform/os/VectorSets.h"
#include "platform/paint/RowKernels.h"

#include <stdexcept>

namespace CVynUSB3::Platform::RowKernels {
namespace {

struct Available {
    const RowKernelSet* sets[2];
    size_t count;
};

Available FindAvailableSets() noexcept
{
    Available available{{&PortableRowKernels()}, 1};
#if VYN_X86_ROW_KERNELS
    if (UsableVectorSets().avx2)
        available.sets[available.count++] = &Avx2RowKernels();
#endif
    return available;
}

const Available& AvailableSets() noexcept
{
    // Initialised on first use, only once even under concurrent callers, then shared by every
    // call.
    static const Available available = FindAvailableSets();
    return available;
}

} // namespace

const RowKernelSet& SelectedRowKernels()
{
    const Available& available = AvailableSets();
    return *available.sets[available.count - 1];
}

size_t AvailableRowKernelSetCount()
{
    return AvailableSets().count;
}

const RowKernelSet& AvailableRowKernelSet(size_t index)
{
    if (index >= AvailableSets().count)
        throw std::out_of_range("row kernel set index");
    return *AvailableSets().sets[index];
}

} // namespace CVynUSB3::Platform::RowKernels
