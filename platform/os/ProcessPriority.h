#pragma once

#include <sys/types.h>

namespace CVynUSB3::Platform {

// What RaiseProcessPriority changed, so that exactly that can be put back.
struct PriorityBoost {
    pid_t thread = 0;
    int previousNice = 0;
    int boostedNice = 0;
    bool raised = false;
};

// Raises the scheduling priority of the calling thread, which every thread it
// starts afterwards inherits (the library is loaded on the host's first
// thread), as far as the process may: nice -20 with the right to, else the
// floor RLIMIT_NICE allows. A refusal changes nothing and is not an error.
PriorityBoost RaiseProcessPriority() noexcept;

// Puts back the priority of the boosted thread, unless it has ended or its
// priority has been changed by someone else since.
void RestoreProcessPriority(const PriorityBoost& boost) noexcept;

} // namespace CVynUSB3::Platform
