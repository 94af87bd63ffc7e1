#pragma once

#include "core/Event.h"
#include "device/IDeviceEvent.h"

#include <memory>

namespace CVynUSB3 {

// An event of one device ("Plugged", "Unplugged", "CameraListChanged"): its
// dispatch calls the device callback with the device, then the plain
// callbacks.
class DeviceEvent : public Event, public virtual IDeviceEvent {
public:
    // The device is fixed for the event's life; it may be null.
    DeviceEvent(const String& name, IDevice* device);
    ~DeviceEvent() override;

    // Stops delivery and clears every callback, the device callback too.
    void Detach() override;
    void Invoke() override;
    void SetDeviceHandler(DeviceHandler handler) override;

    IDevice* GetDevice() const noexcept { return device_; }

private:
    std::shared_ptr<const DeviceHandler> deviceHandler_;
    IDevice* const device_;
};

} // namespace CVynUSB3
