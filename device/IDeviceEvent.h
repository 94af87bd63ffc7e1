#pragma once

#include "core/IEvent.h"

#include <functional>

namespace CVynUSB3 {

class IDevice;

// The subscriber side of a device's events: besides the plain callbacks, a
// device callback that is handed the device the event belongs to.
class IDeviceEvent : public virtual IEvent {
public:
    using DeviceHandler = std::function<void(IDevice* device)>;

    // An empty handler clears the slot; like the other setters it waits for
    // a callback running on another thread to return.
    virtual void SetDeviceHandler(DeviceHandler handler) = 0;

protected:
    ~IDeviceEvent() = default;
};

} // namespace CVynUSB3
