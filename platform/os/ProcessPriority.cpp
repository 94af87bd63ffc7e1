/*
 * Raises the calling thread's nice value as far as allowed and records what it changed so it can
 * be undone. On Linux, PRIO_PROCESS with a kernel thread id acts on that one thread, not the whole
 * process.
 */
#include "platform/os/ProcessPriority.h"

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CVynUSB3::Platform {
namespace {

constexpr int kHighestNice = -20;

bool ReadNice(pid_t thread, int& nice) noexcept
{
    // getpriority may legitimately return -1, so errno is cleared first; -1 with errno still 0 is
    // a real nice value.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (value == -1 && errno != 0)
        return false;
    nice = value;
    return true;
}

bool IsOurThread(pid_t thread) noexcept
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(thread));
    struct stat info;
    return stat(path, &info) == 0;
}

} // namespace

PriorityBoost RaiseProcessPriority() noexcept
{
    PriorityBoost boost;
    boost.thread = static_cast<pid_t>(syscall(SYS_gettid));
    if (!ReadNice(boost.thread, boost.previousNice))
        return boost;
    int target = kHighestNice;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(boost.thread), target) != 0) {
        // Without the right to any value, RLIMIT_NICE may still allow some raise.
        struct rlimit limit;
        if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 40)
            return boost;
        // A soft RLIMIT_NICE of r permits nice values down to 20 - r: a limit of 30 gives a target
        // of -10.
        target = 20 - static_cast<int>(limit.rlim_cur);
        // Only a real raise is attempted: with previousNice -5, a target of 0 is skipped.
        if (target >= boost.previousNice || setpriority(PRIO_PROCESS, static_cast<id_t>(boost.thread), target) != 0)
            return boost;
    }
    // Re-reading records the value actually in effect, and leaves raised false when nothing
    // changed.
    boost.raised = ReadNice(boost.thread, boost.boostedNice) && boost.boostedNice != boost.previousNice;
    return boost;
}

void RestoreProcessPriority(const PriorityBoost& boost) noexcept
{
    // /proc/self/task lists this process's threads, so an id that no longer names one of them is
    // left alone.
    if (!boost.raised || !IsOurThread(boost.thread))
        return;
    int current = 0;
    // A different current value means someone else has set the priority since the boost, and that
    // setting is kept.
    if (!ReadNice(boost.thread, current) || current != boost.boostedNice)
        return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(boost.thread), boost.previousNice);
}

} // namespace CVynUSB3::Platform
