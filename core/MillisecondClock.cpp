#include "core/MillisecondClock.h"

#include "core/Signal.h"
#include "platform/os/Clock.h"
#include "platform/os/NeverDestroyed.h"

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
    // Stateless, so one instance serves the whole process; never torn down,
    // as waits in the destructors of host objects in static storage use it.
    static Platform::NeverDestroyed<SystemClock> clock;
    return clock.Get();
}

} // namespace CVynUSB3
