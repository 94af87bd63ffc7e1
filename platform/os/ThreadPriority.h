#pragma once

#include <cstdint>
#include <sys/types.h>

namespace CVynUSB3::Platform {

// Thread-priority levels as the library names them.
inline constexpr int32_t kPriorityTimeCritical = 15;
inline constexpr int32_t kPriorityHighest = 2;
inline constexpr int32_t kPriorityAboveNormal = 1;
inline constexpr int32_t kPriorityNormal = 0;
inline constexpr int32_t kPriorityBelowNormal = -1;
inline constexpr int32_t kPriorityLowest = -2;
inline constexpr int32_t kPriorityIdle = -15;

// Levels are relative to a base, as thread priorities are relative to their
// process's priority class: the base is the nice value of the context that
// creates the thread (the host's thread, which the process set-up may have
// raised, or the base of the library thread that creates it). The result is
// clamped to the kernel's range [-20, 19]; the idle level selects SCHED_IDLE
// instead.
int NiceValueOf(int32_t level, int baseNice) noexcept;

// Gives the thread with kernel id tid the level's scheduling: SCHED_IDLE for
// the idle level, else SCHED_OTHER with the level's nice value. Returns 0 or
// the errno of the refusal (raising priority needs CAP_SYS_NICE or a
// sufficient RLIMIT_NICE).
int ApplyThreadPriority(pid_t tid, int32_t level, int baseNice) noexcept;

} // namespace CVynUSB3::Platform
