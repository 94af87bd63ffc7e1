#include "device/StreamingSetUp.h"

#include "platform/os/ProcessPriority.h"

namespace CVynUSB3 {
namespace {

// Written only by the first reference and the last release, under the set-up's lock.
constinit Platform::PriorityBoost gBoost{};

void Start()
{
    gBoost = Platform::RaiseProcessPriority();
}

void Stop() noexcept
{
    Platform::RestoreProcessPriority(gBoost);
    gBoost = {};
}

constinit CountedSetUp gStreamingSetUp(&Start, &Stop);

} // namespace

CountedSetUp& StreamingSetUp() noexcept
{
    return gStreamingSetUp;
}

} // namespace CVynUSB3
