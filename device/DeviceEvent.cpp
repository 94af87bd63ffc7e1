#include "device/DeviceEvent.h"

#include "core/Exception.h"
#include "core/Lock.h"

#include <new>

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
    if (handler) {
        try {
            stored = std::make_shared<const DeviceHandler>(std::move(handler));
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
    }
    CVynUSB3::Lock lock(EventLock());
    deviceHandler_.swap(stored);
    // The old handler goes after the lock is released.
}

} // namespace CVynUSB3
