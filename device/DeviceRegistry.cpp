#include "device/DeviceRegistry.h"

#include "core/AllocationGuard.h"
#include "device/CameraList.h"
#include "device/USBManager.h"
#include "platform/os/NeverDestroyed.h"

#include <algorithm>

namespace CVynUSB3 {
namespace {

// The registries with live devices, one per backend; guarded by the
// camera-list mutex. Never destroyed: a camera object in a host's static
// storage leaves its registry at exit. Empty, it holds nothing.
std::vector<std::shared_ptr<DeviceRegistry>>& LiveRegistries()
{
    static Platform::NeverDestroyed<std::vector<std::shared_ptr<DeviceRegistry>>> registries;
    return registries.Get();
}

} // namespace

DeviceRegistry::DeviceRegistry(std::shared_ptr<Platform::UsbBackend> backend)
    : backend_(std::move(backend)), manager_(std::make_unique<USBManager>(backend_))
{
    // Changes from here on wait in the manager's queue for the refresh.
    Publish(EnumerateCameras(*backend_));
    manager_->SetCallback([this] { RefreshCameraList(false); });
}

DeviceRegistry::~DeviceRegistry()
{
    manager_->SetCallback(nullptr);
}

std::shared_ptr<const CameraList> DeviceRegistry::GetCameraList() const
{
    std::lock_guard lock(snapshotMutex_);
    return cameraList_;
}

void DeviceRegistry::Publish(std::shared_ptr<const CameraList> list)
{
    std::lock_guard lock(snapshotMutex_);
    cameraList_.swap(list);
    // The old list goes when its last reader lets it go, outside this lock.
}

std::shared_ptr<DeviceRegistry> DeviceRegistry::Join(Device& device,
                                                     const std::shared_ptr<Platform::UsbBackend>& backend)
{
    return GuardAllocation([&] {
        auto& live = LiveRegistries();
        auto found = std::find_if(live.begin(), live.end(),
                                  [&](const auto& registry) { return registry->backend_ == backend; });
        std::shared_ptr<DeviceRegistry> registry;
        if (found != live.end()) {
            registry = *found;
        } else {
            registry = std::shared_ptr<DeviceRegistry>(new DeviceRegistry(backend));
            live.push_back(registry);
        }
        registry->devices_.push_back(&device);
        return registry;
    });
}

void DeviceRegistry::Leave(Device& device)
{
    std::erase(devices_, &device);
    if (!devices_.empty())
        return;
    // The devices hold the remaining references; the last one to go tears
    // the registry down, outside the lock.
    auto& live = LiveRegistries();
    std::erase_if(live, [this](const auto& registry) { return registry.get() == this; });
    if (live.empty())
        std::vector<std::shared_ptr<DeviceRegistry>>().swap(live);
}

bool DeviceRegistry::AnyDeviceExists()
{
    return !LiveRegistries().empty();
}

void DeviceRegistry::RebuildCameraList()
{
    Publish(EnumerateCameras(*backend_));
}

} // namespace CVynUSB3
