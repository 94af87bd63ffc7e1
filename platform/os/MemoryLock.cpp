/*
 * Wraps the POSIX page calls: callers map anonymous pages, may advise huge pages, lock or touch
 * them to make them resident, and unmap them with the same size; the limit functions read and
 * write RLIMIT_MEMLOCK, translating RLIM_INFINITY to and from UINT64_MAX.
 */
#include "platform/os/MemoryLock.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

namespace {

uint64_t FromRlim(rlim_t value) noexcept
{
    return value == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(value);
}

// UINT64_MAX and any value at or above RLIM_INFINITY both become unlimited, so unlimited survives
// a round trip.
rlim_t ToRlim(uint64_t value) noexcept
{
    return value == UINT64_MAX || value >= static_cast<uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY
                                                                                  : static_cast<rlim_t>(value);
}

} // namespace

size_t GetPageSize() noexcept
{
    // Computed once; 4096 when sysconf reports no size.
    static const size_t pageSize = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t{4096};
    }();
    return pageSize;
}

void* MapPages(size_t size) noexcept
{
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void UnmapPages(void* address, size_t size) noexcept
{
    if (address != nullptr)
        munmap(address, size);
}

bool LockPages(void* address, size_t size) noexcept
{
    // The system call itself: sanitizer runtimes replace mlock() with a no-op
    // that reports success.
    return syscall(SYS_mlock, address, size) == 0;
}

void TouchPages(void* address, size_t size) noexcept
{
    const size_t pageSize = GetPageSize();
    auto* bytes = static_cast<volatile unsigned char*>(address);
    // One store per page faults it in; volatile keeps the stores from being dropped.
    for (size_t offset = 0; offset < size; offset += pageSize)
        bytes[offset] = 0;
}

void AdviseHugePages(void* address, size_t size) noexcept
{
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<uintptr_t>(address);
    // Skips a range whose end would overflow the address space.
    if (size > UINTPTR_MAX - begin)
        return;
    // Rounds begin up and the end down to 2 MiB, e.g. begin 0x1FF000 and size 0x400000 give first
    // 0x200000 and last 0x400000: one huge page.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    // first < begin catches rounding past the top of memory; last <= first means no whole 2 MiB
    // block lies inside.
    if (first < begin || last <= first)
        return;
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)size;
#endif
}

std::optional<LockLimit> GetLockLimit() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
        return std::nullopt;
    return LockLimit{FromRlim(limit.rlim_cur), FromRlim(limit.rlim_max)};
}

bool SetLockLimit(const LockLimit& limit) noexcept
{
    const rlimit value{ToRlim(limit.Soft), ToRlim(limit.Hard)};
    return setrlimit(RLIMIT_MEMLOCK, &value) == 0;
}

} // namespace CVynUSB3::Platform
