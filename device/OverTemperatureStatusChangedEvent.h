#pragma once

#include "device/DeviceEvent.h"
#include "device/OverTemperatureStatus.h"

#include <atomic>
#include <functional>
#include <memory>

namespace CVynUSB3 {

// The subscriber side of the over-temperature event: a status callback
// besides the device and plain ones.
class IOverTemperatureStatusChangedEvent : public virtual IDeviceEvent {
public:
    using StatusHandler = std::function<void(IDevice* device, OverTemperatureStatus::Id status)>;

    // An empty handler clears the slot.
    virtual void SetStatusHandler(StatusHandler handler) = 0;

protected:
    ~IOverTemperatureStatusChangedEvent() = default;
};

// "OverTemperatureStatusChanged": raised with the new status by the
// over-temperature monitor. Its dispatch calls the status callback with the
// latest raised status, then the device and plain callbacks.
class OverTemperatureStatusChangedEvent : public DeviceEvent, public virtual IOverTemperatureStatusChangedEvent {
public:
    explicit OverTemperatureStatusChangedEvent(IDevice* device);
    ~OverTemperatureStatusChangedEvent() override;

    void Detach() override;
    void Invoke() override;
    using DeviceEvent::Raise;
    // Stores the status and raises the event. Never blocks: the raising
    // thread may be one that a callback waits for.
    void Raise(OverTemperatureStatus::Id status) noexcept;
    void SetStatusHandler(StatusHandler handler) override;

    // The status of the last raise (Normal before the first).
    OverTemperatureStatus::Id GetLastStatus() const noexcept { return status_.load(); }

private:
    std::shared_ptr<const StatusHandler> statusHandler_;
    std::atomic<OverTemperatureStatus::Id> status_{OverTemperatureStatus::Normal};
};

} // namespace CVynUSB3
