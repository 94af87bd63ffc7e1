#pragma once

#include "device/DeviceInfo.h"
#include "device/StreamingLedger.h"

#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3 {

class Device;
class USBManager;

namespace Platform {
class UsbBackend;
}

// The live devices of one USB backend, with that backend's camera list and
// hot-plug manager. The first device of a backend builds its registry,
// enumerating once without events; the last one lets it go. Devices of
// different backends (a simulated camera beside a real one) never see each
// other's cameras or hot-plug traffic.
//
// The camera list is published as an immutable snapshot that is swapped
// whole: readers take the current one without the camera-list mutex (a
// short lock of the pointer alone, never held across a rebuild) and never
// see a list half replaced. Everything else is changed under the
// camera-list mutex, which is one for the whole process.
//
// The hot-plug manager subscribes to the backend's arrivals and removals
// and runs RefreshCameraList on its thread for each. Its thread ends in the
// destructor, which runs after the last device has left and outside the
// camera-list mutex.
class DeviceRegistry {
public:
    // The registry of the device's backend, built when there is none; the
    // device joins it. Called under the camera-list mutex.
    static std::shared_ptr<DeviceRegistry> Join(Device& device, const std::shared_ptr<Platform::UsbBackend>& backend);
    // The device leaves; when it was the last, the registry is detached so
    // that the next device of the backend builds it anew. It is torn down
    // when the last reference goes, which the caller lets happen after
    // releasing the camera-list mutex. Called under the camera-list mutex.
    void Leave(Device& device);
    // Whether any device of any backend exists. Called under the camera-list mutex.
    static bool AnyDeviceExists();

    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;
    ~DeviceRegistry();

    std::shared_ptr<const CameraList> GetCameraList() const;
    // Enumerates again and publishes the new list. Called under the
    // camera-list mutex.
    void RebuildCameraList();
    // Rebuilds the list under the camera-list mutex and, unless silent,
    // tells every live device in registry order (its events, and what became
    // of its ports).
    void RefreshCameraList(bool silent);
    USBManager& GetHotplugManager() const noexcept { return *manager_; }
    // Which live devices stream each camera, and which left one's streaming
    // bit on.
    StreamingLedger& GetStreamingLedger() noexcept { return streams_; }

    const std::shared_ptr<Platform::UsbBackend>& GetBackend() const noexcept { return backend_; }
    // The live devices, in the order they were built. Read under the
    // camera-list mutex.
    const std::vector<Device*>& GetDevices() const noexcept { return devices_; }

private:
    explicit DeviceRegistry(std::shared_ptr<Platform::UsbBackend> backend);
    void Publish(std::shared_ptr<const CameraList> list);

    std::shared_ptr<Platform::UsbBackend> backend_;
    // Guards only the pointer swap and copy: no reader waits for a rebuild.
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const CameraList> cameraList_;
    std::vector<Device*> devices_;
    StreamingLedger streams_;
    std::unique_ptr<USBManager> manager_;
};

} // namespace CVynUSB3
