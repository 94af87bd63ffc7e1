#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The ranks of the locks in the library's lock order (docs/threads.md, "Lock
// order"): a thread may take a ranked lock only while every ranked lock it
// holds has the same or a lower rank, or when it takes again one it holds.
// Debug builds (NDEBUG not defined) check every blocking take of a ranked
// Mutex and abort, naming both locks, on a take out of order; a take with a
// time-out cannot deadlock and is not checked, but what it took counts as
// held. Release builds check nothing.
//
// The ranks also cover the cross-process transaction mutex, whose order
// ThreadSanitizer cannot see.
enum class LockRank : uint8_t {
    Unranked = 0,
    // One per event, held by its dispatcher while the callbacks run, which
    // may call any operation of a device.
    EventLock = 1,
    CameraListMutex = 2,
    DeviceLock = 3,
    TransactionMutex = 4,
};

// What a lock is called in the order, e.g. "device lock".
const char* LockRankName(LockRank rank) noexcept;

// The check itself, on the calling thread's record of the ranked locks it
// holds. Mutex calls it in debug builds; it is callable in any build.
namespace LockOrderCheck {

// Before a blocking take: aborts with both names when the thread holds a
// lock of a higher rank than `rank`, unless it already holds `lock` itself.
void BeforeTaking(const void* lock, LockRank rank) noexcept;
// After a take, blocking or not.
void Taken(const void* lock, LockRank rank) noexcept;
// After one release of a take.
void Released(const void* lock) noexcept;

} // namespace LockOrderCheck

} // namespace CVynUSB3
