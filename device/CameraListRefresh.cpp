/*
 * Rebuilds the camera list under the camera-list mutex. Unless silent, it then tells every
 * registered device about the new list and about any newcomer found by comparing the new list with
 * the old one.
 */
#include "core/Lock.h"
#include "device/CameraListMutex.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/Newcomer.h"

#include <optional>

namespace CVynUSB3 {

void DeviceRegistry::RefreshCameraList(bool silent)
{
    CVynUSB3::Lock listLock(CameraListMutex());
    const std::shared_ptr<const CameraList> before = GetCameraList();
    RebuildCameraList();
    const std::shared_ptr<const CameraList> after = GetCameraList();
    if (silent)
        return;
    const std::optional<DeviceInfo> newcomer = FindNewcomer(*before, *after);
    // No device leaves the registry while the camera-list mutex is held.
    for (Device* device : devices_)
        device->OnCameraListRefreshed(*after, newcomer ? &*newcomer : nullptr);
}

} // namespace CVynUSB3
