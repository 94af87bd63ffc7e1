#include "platform/os/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>

namespace CVynUSB3::Platform {

namespace {

// Nice steps per level; levels between the named ones take the nearer named
// level towards normal.
int NiceOffsetOf(int32_t level) noexcept
{
    if (level >= kPriorityTimeCritical)
        return -40; // the top of the range, whatever the base
    if (level >= kPriorityHighest)
        return -10;
    if (level == kPriorityAboveNormal)
        return -5;
    if (level == kPriorityNormal)
        return 0;
    if (level == kPriorityBelowNormal)
        return 5;
    if (level > kPriorityIdle)
        return 10;
    return 40; // the bottom of the range
}

} // namespace

int NiceValueOf(int32_t level, int baseNice) noexcept
{
    return std::clamp(baseNice + NiceOffsetOf(level), -20, 19);
}

int ApplyThreadPriority(pid_t tid, int32_t level, int baseNice) noexcept
{
    sched_param none{};
    none.sched_priority = 0;
    const int nice = NiceValueOf(level, baseNice);
    if (level <= kPriorityIdle) {
        if (sched_setscheduler(tid, SCHED_IDLE, &none) == 0)
            return 0;
        // Without SCHED_IDLE, the weakest nice value is the next best thing.
        const int error = errno;
        return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 ? 0 : error;
    }
    // A thread created by an idle thread inherits SCHED_IDLE: leave it.
    if (sched_getscheduler(tid) != SCHED_OTHER && sched_setscheduler(tid, SCHED_OTHER, &none) != 0)
        return errno;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 ? 0 : errno;
}

} // namespace CVynUSB3::Platform
