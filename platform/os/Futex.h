#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

// The kernel's wait on a 32-bit word of this process: the thread sleeps only
// while the word still holds `expected` (relative time-out on the monotonic
// clock, null for none). Returns at a wake, a change, the time-out or a signal.
inline void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* relative) noexcept
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

// Wakes up to `count` threads sleeping on the word.
inline void FutexWake(std::atomic<uint32_t>& word, int count) noexcept
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void FutexWakeAll(std::atomic<uint32_t>& word) noexcept
{
    FutexWake(word, INT_MAX);
}

} // namespace CVynUSB3::Platform
