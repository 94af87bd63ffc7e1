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

// The nice value a level maps to (the idle level also selects SCHED_IDLE).
int NiceValueOf(int32_t level) noexcept;

// Gives the thread with kernel id tid the level's scheduling: SCHED_IDLE for
// the idle level, else SCHED_OTHER with the level's nice value. Returns 0 or
// the errno of the refusal (raising priority needs CAP_SYS_NICE or a
// sufficient RLIMIT_NICE).
int ApplyThreadPriority(pid_t tid, int32_t level) noexcept;

} // namespace CVynUSB3::Platform
