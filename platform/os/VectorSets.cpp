/*
 * Decides once per process which vector instruction sets pixel kernels may use, caching the answer
 * in a function-local static initialised on first call.
 */
#include "platform/os/VectorSets.h"

#include <cstdlib>
#include <string_view>

namespace CVynUSB3::Platform {
namespace {

VectorSets FindUsableVectorSets() noexcept
{
    VectorSets sets;
    const char* forced = std::getenv(kPortableKernelsVariable);
    if (forced != nullptr && std::string_view(forced) == "portable")
        return sets;
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so it is always present here.
    sets.sse2 = true;
    __builtin_cpu_init();
    sets.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    return sets;
}

} // namespace

const VectorSets& UsableVectorSets() noexcept
{
    static const VectorSets sets = FindUsableVectorSets();
    return sets;
}

} // namespace CVynUSB3::Platform
