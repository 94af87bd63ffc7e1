#pragma once

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The process-wide allocator of frame memory: whole pages, zero-filled,
// written once each (so that the first frame never faults on them), and
// locked into physical memory where the system allows.
//
// The set-up is counted: the first Init records the process's lock limit and
// starts the working-set figures (minimum 1 GiB, maximum 2 GiB); the last
// Shutdown restores the limit and zeroes the figures. While set up, every
// allocation raises both figures by its page-rounded size and applies the
// minimum as the process's lock limit (as far as the process may raise it);
// a release lowers the figures, which the next allocation applies.
// Allocate and Free also work outside the set-up; they then leave the limit
// alone.
class LockedMemory {
public:
    static constexpr uint64_t kBaseWorkingSetMinimum = 0x40000000;
    static constexpr uint64_t kBaseWorkingSetMaximum = 0x80000000;

    // Holds one reference on the set-up for its lifetime.
    class Scope {
    public:
        Scope() { Init(); }
        ~Scope() { Shutdown(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static void Init();
    static void Shutdown() noexcept;

    // Zero-filled memory of at least n bytes; null for n = 0. When the system
    // refuses to lock the pages they stay mapped and resident and the refusal
    // is counted; "Out of memory." only when the pages cannot be had at all.
    static void* Allocate(size_t n);
    // Releases an allocation of n bytes made by Allocate.
    static void Free(void* memory, size_t n) noexcept;

    static size_t GetPageSize() noexcept;
    // n rounded up to whole pages; 0 when that does not fit.
    static size_t RoundToPages(size_t n) noexcept;

    // The recorded working-set figures; 0 while not set up.
    static uint64_t GetWorkingSetMinimum() noexcept;
    static uint64_t GetWorkingSetMaximum() noexcept;
    // Page-rounded bytes currently allocated.
    static uint64_t GetAllocatedBytes() noexcept;
    // Allocations whose pages the system refused to lock, since the process began.
    static uint64_t GetLockRefusals() noexcept;
    // Page-rounded bytes whose every page an allocation wrote before handing
    // them out, locked or not, since the process began.
    static uint64_t GetTouchedBytes() noexcept;
    static uint32_t GetReferenceCount() noexcept;
};

} // namespace CVynUSB3
