#include "core/LibraryStartUp.h"

// Defined by a host or a test that wants to watch the steps: called after each
// step has started (started = 1) and after it has stopped (started = 0).
// Default visibility, so that the loader binds it to the host's definition.
extern "C" __attribute__((weak, visibility("default"))) void vynusb3_observe_start_up(const char* step, int started);

namespace CVynUSB3 {
namespace {

void Observe(const StartUpStep& step, bool started) noexcept
{
    if (vynusb3_observe_start_up != nullptr)
        vynusb3_observe_start_up(step.name, started ? 1 : 0);
}

} // namespace

LibraryLifetime::LibraryLifetime(std::span<const StartUpStep> steps) noexcept
    : steps_(steps)
{
    for (size_t i = 0; i < steps_.size(); ++i) {
        try {
            steps_[i].start();
            started_[i] = true;
            Observe(steps_[i], true);
        } catch (...) {
        }
    }
}

LibraryLifetime::~LibraryLifetime()
{
    for (size_t i = steps_.size(); i-- > 0;) {
        if (!started_[i])
            continue;
        steps_[i].stop();
        Observe(steps_[i], false);
    }
}

} // namespace CVynUSB3
