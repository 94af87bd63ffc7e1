#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "device/IMessenger.h"

#include <cstdint>

namespace CVynUSB3 {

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
};

} // namespace CVynUSB3
