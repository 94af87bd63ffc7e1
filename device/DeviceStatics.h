#pragma once

#include "device/DeviceInfo.h"

#include <mutex>
#include <memory>
#include <vector>

namespace CVynUSB3 {

class Device;
class USBManager;

namespace Platform {
class UsbBackend;
}

// What the process shares while at least one device object exists: the USB
// backend that enumerates (the one current when they were built), the
// camera list and the registry of live devices. The first device object
// builds them, enumerating once without events; the last one lets them go.
//
// The camera list is published as an immutable snapshot that is swapped
// whole: readers take the current one without the camera-list mutex (a
// short lock of the pointer alone, never held across a rebuild) and never
// see a list half replaced. Everything else is changed under the
// camera-list mutex.
//
// The hot-plug manager belongs here: it subscribes to the backend's
// arrivals and removals and runs RefreshCameraList on its thread for each.
// Its thread ends in the destructor, which runs after the last device has
// left and outside the camera-list mutex.
class DeviceStatics {
public:
    // The statics for a new device object, built when there are none; the
    // device joins the registry. Called under the camera-list mutex.
    static std::shared_ptr<DeviceStatics> Join(Device& device);
    // The device leaves the registry; when it was the last, the statics are
    // detached so that the next device builds them anew. They are torn down
    // when the last reference goes, which the caller lets happen after
    // releasing the camera-list mutex. Called under the camera-list mutex.
    static void Leave(Device& device);

    DeviceStatics(const DeviceStatics&) = delete;
    DeviceStatics& operator=(const DeviceStatics&) = delete;
    ~DeviceStatics();

    std::shared_ptr<const CameraList> GetCameraList() const;
    // Enumerates again and publishes the new list. Called under the
    // camera-list mutex.
    void RebuildCameraList();
    // Rebuilds the list under the camera-list mutex and, unless silent,
    // tells every live device in registry order (its events, and what became
    // of its ports).
    void RefreshCameraList(bool silent);
    USBManager& GetHotplugManager() const noexcept { return *manager_; }

    const std::shared_ptr<Platform::UsbBackend>& GetBackend() const noexcept { return backend_; }
    // The live devices, in the order they were built. Read under the
    // camera-list mutex.
    const std::vector<Device*>& GetDevices() const noexcept { return devices_; }

private:
    explicit DeviceStatics(std::shared_ptr<Platform::UsbBackend> backend);

    std::shared_ptr<Platform::UsbBackend> backend_;
    void Publish(std::shared_ptr<const CameraList> list);

    // Guards only the pointer swap and copy: no reader waits for a rebuild.
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const CameraList> cameraList_;
    std::vector<Device*> devices_;
    std::unique_ptr<USBManager> manager_;
};

} // namespace CVynUSB3
