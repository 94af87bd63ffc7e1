// Counts the process's allocations: it replaces the global operator new, or
// under AddressSanitizer hooks the sanitizer's allocator. A program that
// links it is a test program of its own.
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};

} // namespace

uint64_t CVynUSB3::Testing::CountedAllocations() noexcept
{
    return gAllocations.load();
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer owns the allocator (and pairs each allocation with its
// release): its hook counts every allocation, operator new's included.
// The sanitizer runtime's interface (gcc ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

void CountAllocation(const volatile void*, size_t)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void IgnoreRelease(const volatile void*) {}

const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreRelease);

} // namespace
#else
void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif
