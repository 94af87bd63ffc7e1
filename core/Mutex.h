#pragma once

#include "core/LockRank.h"
#include "core/String.h"
#include "core/WaitHandle.h"

namespace CVynUSB3 {

// A recursive mutex: its owner may take it again, and each take needs its own
// Release. Unnamed mutexes live in the process; a named one is shared with
// every process that opens the same name, and a holder that dies frees it.
//
// A mutex of the lock order carries its rank (core/LockRank.h); debug builds
// then check each take against the ranked locks the thread holds.
class Mutex : public WaitHandle {
public:
    Mutex();
    explicit Mutex(LockRank rank);
    // An empty name gives an unnamed mutex. Names may hold any characters
    // (camera strings): they never become paths as they are.
    explicit Mutex(const String& name, LockRank rank = LockRank::Unranked);
    Mutex(Mutex&&) noexcept = default;
    Mutex& operator=(Mutex&&) noexcept = default;

#ifndef NDEBUG
    bool Wait(uint32_t ms) override;
#endif
    // Releases one take; a caller that does not hold it gets
    // "Error releasing mutex".
    void Release();

    LockRank GetRank() const noexcept { return rank_; }

private:
    LockRank rank_ = LockRank::Unranked;
};

} // namespace CVynUSB3
