#include "core/LockRank.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace CVynUSB3 {
namespace {

// More distinct ranked locks than this at once on one thread means a lock
// is never released; a take then aborts rather than going unchecked.
constexpr size_t kMaxHeldRankedLocks = 16;

struct HeldLock {
    const void* lock = nullptr;
    LockRank rank = LockRank::Unranked;
    uint32_t takes = 0;
};

// A re-entered lock has one entry with its count of takes.
thread_local std::array<HeldLock, kMaxHeldRankedLocks> held{};

[[noreturn]] void Fail(const char* what) noexcept
{
    std::fprintf(stderr, "VynUSB3 lock order: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

HeldLock* Find(const void* lock) noexcept
{
    for (HeldLock& entry : held)
        if (entry.takes > 0 && entry.lock == lock)
            return &entry;
    return nullptr;
}

} // namespace

const char* LockRankName(LockRank rank) noexcept
{
    switch (rank) {
    case LockRank::Unranked:
        break;
    case LockRank::EventLock:
        return "event lock";
    case LockRank::CameraListMutex:
        return "camera-list mutex";
    case LockRank::DeviceLock:
        return "device lock";
    case LockRank::TransactionMutex:
        return "transaction mutex";
    }
    return "unranked lock";
}

namespace LockOrderCheck {

void BeforeTaking(const void* lock, LockRank rank) noexcept
{
    if (Find(lock) != nullptr)
        return; // taken again by its owner: it cannot block
    for (const HeldLock& entry : held) {
        if (entry.takes == 0 || entry.rank <= rank)
            continue;
        char message[160];
        std::snprintf(message, sizeof message, "the %s (rank %d) is taken while the %s (rank %d) is held",
                      LockRankName(rank), static_cast<int>(rank), LockRankName(entry.rank),
                      static_cast<int>(entry.rank));
        Fail(message);
    }
}

void Taken(const void* lock, LockRank rank) noexcept
{
    if (HeldLock* entry = Find(lock)) {
        ++entry->takes;
        return;
    }
    for (HeldLock& entry : held) {
        if (entry.takes == 0) {
            entry = HeldLock{lock, rank, 1};
            return;
        }
    }
    Fail("more ranked locks held at once than the check records");
}

void Released(const void* lock) noexcept
{
    if (HeldLock* entry = Find(lock))
        --entry->takes;
}

} // namespace LockOrderCheck

} // namespace CVynUSB3
