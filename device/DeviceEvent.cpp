#include "device/DeviceEvent.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"

namespace CVynUSB3 {

DeviceEvent::DeviceEvent(const String& name, IDevice* device) : Event(name), device_(device) {}

DeviceEvent::~DeviceEvent()
{
    try {
        Detach();
    } catch (...) {
        // Going away: the dispatcher has been let go at worst.
    }
}

void DeviceEvent::Detach()
{
    Event::Detach();
    SetDeviceHandler(nullptr);
}

void DeviceEvent::Invoke()
{
    std::shared_ptr<const DeviceHandler> handler;
    {
        CVynUSB3::Lock lock(EventLock());
        handler = deviceHandler_;
    }
    if (handler != nullptr && *handler) {
        (*handler)(device_);
        if (DispatchAbandoned())
            return; // the callback may have destroyed the event
    }
    Event::Invoke();
}

void DeviceEvent::SetDeviceHandler(DeviceHandler handler)
{
    std::shared_ptr<const DeviceHandler> stored;
    if (handler)
        stored = GuardAllocation([&] { return std::make_shared<const DeviceHandler>(std::move(handler)); });
    CVynUSB3::Lock lock(EventLock());
    deviceHandler_.swap(stored);
    NoteCallbackLocked(kOwnerCallback, deviceHandler_ != nullptr);
    // The old handler goes after the lock is released.
}

} // namespace CVynUSB3
