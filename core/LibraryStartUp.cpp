#include "core/LibraryStartUp.h"

#include "device/CameraListMutex.h"
#include "device/StreamingSetUp.h"
#include "imaging/LockedMemory.h"

#include <cstddef>
#include <iterator>

// Defined by a host or a test that wants to watch the steps: called after each
// step has started (started = 1) and after it has stopped (started = 0).
extern "C" __attribute__((weak)) void vynusb3_observe_start_up(const char* step, int started);

namespace CVynUSB3 {
namespace {

// The process-wide set-ups, in load order. Adding one is adding a line.
constexpr StartUpStep kLoadOrder[] = {
    {"streaming", [] { StreamingSetUp().AddReference(); }, []() noexcept { StreamingSetUp().Release(); }},
    {"camera list", &StartCameraListMutex, &StopCameraListMutex},
    {"locked memory", &LockedMemory::Init, &LockedMemory::Shutdown},
};

constexpr size_t kStepCount = std::size(kLoadOrder);

void Observe(const StartUpStep& step, bool started) noexcept
{
    if (vynusb3_observe_start_up != nullptr)
        vynusb3_observe_start_up(step.name, started ? 1 : 0);
}

class LibraryLifetime {
public:
    LibraryLifetime() noexcept
    {
        for (size_t i = 0; i < kStepCount; ++i) {
            try {
                kLoadOrder[i].start();
                started_[i] = true;
                Observe(kLoadOrder[i], true);
            } catch (...) {
            }
        }
    }

    ~LibraryLifetime()
    {
        for (size_t i = kStepCount; i-- > 0;) {
            if (!started_[i])
                continue;
            kLoadOrder[i].stop();
            Observe(kLoadOrder[i], false);
        }
    }

    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;

private:
    bool started_[kStepCount] = {};
};

// The first static object of the library to be built and the last destroyed.
__attribute__((init_priority(101))) LibraryLifetime gLibraryLifetime;

} // namespace

std::span<const StartUpStep> LoadOrder() noexcept
{
    return kLoadOrder;
}

} // namespace CVynUSB3
