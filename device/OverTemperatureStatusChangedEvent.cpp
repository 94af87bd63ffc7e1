/*
 * Keeps the status callback as a shared pointer that is swapped under the event lock. Dispatch
 * copies that pointer under the lock and calls it outside, so a handler replaced during its own
 * call stays alive until it returns.
 */
#include "device/OverTemperatureStatusChangedEvent.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"

namespace CVynUSB3 {

OverTemperatureStatusChangedEvent::OverTemperatureStatusChangedEvent(IDevice* device)
    : DeviceEvent(String(L"OverTemperatureStatusChanged"), device)
{
}

OverTemperatureStatusChangedEvent::~OverTemperatureStatusChangedEvent()
{
    try {
        Detach();
    } catch (...) {
        // Going away: the dispatcher has been let go at worst.
    }
}

void OverTemperatureStatusChangedEvent::Detach()
{
    DeviceEvent::Detach();
    SetStatusHandler(nullptr);
}

void OverTemperatureStatusChangedEvent::Raise(OverTemperatureStatus::Id status) noexcept
{
    // The status is stored before the raise, and dispatch reads only the latest value, so two
    // raises before one dispatch deliver the second status.
    status_.store(status);
    Raise();
}

void OverTemperatureStatusChangedEvent::Invoke()
{
    std::shared_ptr<const StatusHandler> handler;
    {
        CVynUSB3::Lock lock(EventLock());
        handler = statusHandler_;
    }
    if (handler != nullptr && *handler) {
        (*handler)(GetDevice(), status_.load());
        if (DispatchAbandoned())
            return; // the callback may have destroyed the event
    }
    DeviceEvent::Invoke();
}

void OverTemperatureStatusChangedEvent::SetStatusHandler(StatusHandler handler)
{
    std::shared_ptr<const StatusHandler> stored;
    // The handler is wrapped outside the lock. An empty one stores null, which also marks the data
    // callback as unset.
    if (handler)
        stored = GuardAllocation([&] { return std::make_shared<const StatusHandler>(std::move(handler)); });
    CVynUSB3::Lock lock(EventLock());
    statusHandler_.swap(stored);
    NoteCallbackLocked(kDataCallback, statusHandler_ != nullptr);
}

} // namespace CVynUSB3
