#include "device/DeviceStatics.h"

#include "core/Exception.h"
#include "device/CameraList.h"
#include "device/USBManager.h"
#include "platform/usb/UsbBackendSelection.h"

#include <algorithm>
#include <new>

namespace CVynUSB3 {
namespace {

// The statics of the process while a device exists; guarded by the
// camera-list mutex.
constinit std::shared_ptr<DeviceStatics> gCurrent;

} // namespace

DeviceStatics::DeviceStatics(std::shared_ptr<Platform::UsbBackend> backend)
    : backend_(std::move(backend)), manager_(std::make_unique<USBManager>(backend_))
{
    // Changes from here on wait in the manager's queue for the refresh.
    Publish(EnumerateCameras(*backend_));
    manager_->SetCallback([this] { RefreshCameraList(false); });
}

DeviceStatics::~DeviceStatics()
{
    manager_->SetCallback(nullptr);
}

std::shared_ptr<const CameraList> DeviceStatics::GetCameraList() const
{
    std::lock_guard lock(snapshotMutex_);
    return cameraList_;
}

void DeviceStatics::Publish(std::shared_ptr<const CameraList> list)
{
    std::lock_guard lock(snapshotMutex_);
    cameraList_.swap(list);
    // The old list goes when its last reader lets it go, outside this lock.
}

std::shared_ptr<DeviceStatics> DeviceStatics::Join(Device& device)
{
    try {
        if (gCurrent == nullptr)
            gCurrent = std::shared_ptr<DeviceStatics>(new DeviceStatics(Platform::GetCurrentUsbBackend()));
        gCurrent->devices_.push_back(&device);
        return gCurrent;
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

void DeviceStatics::Leave(Device& device)
{
    if (gCurrent == nullptr)
        return;
    std::erase(gCurrent->devices_, &device);
    if (!gCurrent->devices_.empty())
        return;
    // The devices hold the remaining references; the last one to go tears
    // the statics down, outside the lock.
    gCurrent.reset();
}

void DeviceStatics::RebuildCameraList()
{
    Publish(EnumerateCameras(*backend_));
}

} // namespace CVynUSB3
