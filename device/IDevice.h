#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "device/IMessenger.h"
#include "device/OverTemperatureStatus.h"

#include <cstdint>

namespace CVynUSB3 {

class IDeviceEvent;
class IOverTemperatureStatusChangedEvent;

// A camera connection: the register access of IMessenger, plus opening and
// closing a camera of the object's family by its family-relative index.
class IDevice : public IMessenger {
public:
    // Stops acquisition, closes every port and drops the busy marker.
    virtual void Close() = 0;
    // "%s s/n %s" of name and serial number of each camera of the family;
    // works on a closed camera.
    virtual Array<String> GetCameraList() = 0;
    // Re-initialises the open camera: its ports are reset and reopened and
    // the camera initialised and waited for.
    virtual void Init() = 0;
    // Every part reads the camera again; streaming settings stay.
    virtual void Refresh() = 0;
    // The camera-ready wait of opening: reads 0xF0F00000 on every port until
    // bit 31 (busy) is clear, up to 49 reads 100 ms apart; then raises
    // "Timeout waiting for camera initialisation.". For a command that keeps
    // the camera busy (a user-set load). Under the device lock.
    virtual void WaitForCameraReady() = 0;
    // Opens the index-th camera of the family (after closing an open one);
    // -1 closes.
    virtual void SetCamera(int32_t index) = 0;
    // The family-relative index of the open camera; -1 when closed.
    virtual int32_t GetCamera() = 0;
    // Whether another holder has the busy marker of the index-th camera.
    virtual bool IsBusy(int32_t index) = 0;
    // Opens the index-th camera only if its busy marker can be had, and
    // holds the marker until the camera is closed.
    virtual bool TryOpen(int32_t index) = 0;
    virtual bool GetSuperSpeed() = 0;
    virtual String GetName() = 0;
    virtual String GetSerialNumber() = 0;
    // The number of open USB ports.
    virtual uint32_t GetActiveInterfaces() = 0;

    // Hot-plug events, raised on every device object after the camera list
    // was rebuilt: "CameraListChanged" on every arrival and removal,
    // "Plugged" and "Unplugged" as they concern this object.
    virtual IDeviceEvent& GetPluggedEvent() = 0;
    virtual IDeviceEvent& GetUnpluggedEvent() = 0;
    virtual IDeviceEvent& GetCameraListChangedEvent() = 0;

    // Over-temperature monitoring. The event can be subscribed to at any
    // time; the other operations take the device lock and raise "Camera not
    // connected." on a closed camera, and all but the first raise
    // InvalidOperationException "OverTemperature monitor not available."
    // when the camera does not report the monitor.
    virtual IOverTemperatureStatusChangedEvent& GetOverTemperatureStatusChangedEvent() = 0;
    virtual bool GetOverTemperatureMonitorAvailable() = 0;
    virtual OverTemperatureStatus::Id GetOverTemperatureStatus() = 0;
    // Starts or stops the monitor that raises the event on every change.
    virtual void SetOverTemperatureMonitorEnable(bool enable) = 0;
    virtual bool GetOverTemperatureMonitorEnable() = 0;
};

} // namespace CVynUSB3
