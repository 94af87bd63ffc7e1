#include "platform/os/ThreadPriority.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>

namespace CVynUSB3::Platform {

int NiceValueOf(int32_t level) noexcept
{
    // Levels between the named ones take the nearer named level towards normal.
    if (level >= kPriorityTimeCritical)
        return -20;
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
    return 19;
}

int ApplyThreadPriority(pid_t tid, int32_t level) noexcept
{
    sched_param none{};
    none.sched_priority = 0;
    if (level <= kPriorityIdle) {
        if (sched_setscheduler(tid, SCHED_IDLE, &none) == 0)
            return 0;
        // Without SCHED_IDLE, the weakest nice value is the next best thing.
        const int error = errno;
        return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueOf(level)) == 0 ? 0 : error;
    }
    // A thread created by an idle thread inherits SCHED_IDLE: leave it.
    if (sched_getscheduler(tid) != SCHED_OTHER && sched_setscheduler(tid, SCHED_OTHER, &none) != 0)
        return errno;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueOf(level)) == 0 ? 0 : errno;
}

} // namespace CVynUSB3::Platform
