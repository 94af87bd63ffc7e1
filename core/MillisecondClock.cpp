#include "core/MillisecondClock.h"

#include "core/Signal.h"
#include "platform/os/Clock.h"

namespace CVynUSB3 {
namespace {

class SystemClock final : public MillisecondClock {
public:
    uint32_t Now() noexcept override { return Platform::MonotonicMilliseconds(); }
    bool WaitFor(Signal& signal, uint32_t ms) override { return signal.Wait(ms); }
};

} // namespace

MillisecondClock& MillisecondClock::System() noexcept
{
    // Stateless, so one instance serves the whole process and is never torn down.
    static SystemClock clock;
    return clock;
}

} // namespace CVynUSB3
