#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Page-granular memory that can be locked into physical memory.
namespace CVynUSB3::Platform {

size_t GetPageSize() noexcept;

// Private, zero-filled, read-write pages; null when the system has none to give.
void* MapPages(size_t size) noexcept;
void UnmapPages(void* address, size_t size) noexcept;

// Locks the pages into physical memory (and so makes them resident); false
// when the system refuses, for example past the process's lock limit.
bool LockPages(void* address, size_t size) noexcept;

// Writes to every page so that each one is resident and private to us.
void TouchPages(void* address, size_t size) noexcept;

// Asks the kernel to back the whole 2 MiB blocks within [address, address +
// size) with huge pages when they are first written: one fault per 2 MiB
// instead of one per 4 KiB page, which a buffer of many megabytes written
// once feels (on a virtual machine a 4 KiB fault can cost tens of
// microseconds). Advice only: the contents stay, and nothing changes where
// the kernel declines. Only for memory the caller owns whole.
void AdviseHugePages(void* address, size_t size) noexcept;

// The process's limit on locked memory in bytes; "unlimited" reads as UINT64_MAX.
struct LockLimit {
    uint64_t Soft = 0;
    uint64_t Hard = 0;
};
std::optional<LockLimit> GetLockLimit() noexcept;
bool SetLockLimit(const LockLimit& limit) noexcept;

} // namespace CVynUSB3::Platform
