#include "core/Exception.h"
#include "device/CameraList.h"
#include "device/CameraListMutex.h"
#include "device/Device.h"
#include "device/BusyMarker.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "platform/usb/UsbPort.h"

namespace CVynUSB3 {
namespace {

constexpr uint8_t kNotListed = 255;

} // namespace

void Device::StopBackgroundAccess() noexcept
{
    try {
        temperatureMonitor_.Stop();
    } catch (...) {
        // The monitor's thread has been asked to stop at worst.
    }
    for (DeviceEvent* event : {&plugged_, &unplugged_, &cameraListChanged_}) {
        try {
            event->Disable();
        } catch (...) {
            // Its dispatcher has been let go at worst.
        }
    }
    try {
        CVynUSB3::Lock listLock(CameraListMutex());
        if (registry_ != nullptr)
            registry_->Leave(*this);
    } catch (...) {
        // Only a failed lock gets here.
    }
}

void Device::OnCameraListRefreshed(const CameraList& list, const DeviceInfo* newcomer) noexcept
{
    try {
        CVynUSB3::Lock lock = Lock(false);
        cameraListChanged_.Raise();
        if (cameraIndex_.load() == -1) {
            if (newcomer != nullptr)
                plugged_.Raise();
            return;
        }
        FollowPorts(list, newcomer);
    } catch (...) {
        // This device's step ends; the other devices are still told.
    }
}

void Device::FollowPorts(const CameraList& list, const DeviceInfo* newcomer)
{
    for (size_t i = 0; i < ports_.Count(); ++i) {
        // A reference of this step's own: the port may be dropped below.
        const std::shared_ptr<Platform::UsbPort> port = ports_.Share(i);
        const std::wstring serialNumber = port->GetSerialNumber();
        const uint8_t position = FindListIndex(list, port->GetProductId(), serialNumber);
        if (i == 0) {
            if (position == kNotListed || port->IsGone()) {
                // Gone but listed: unplugged and back before this refresh.
                if (position != kNotListed && ReopenBounced(list, position)) {
                    unplugged_.Raise();
                    plugged_.Raise();
                    return;
                }
                CloseUnplugged();
                unplugged_.Raise();
                return;
            }
            cameraIndex_.store(position);
            if (newcomer != nullptr && SameSerialNumber(newcomer->SerialNumber.View(), serialNumber)) {
                RefreshReplugged();
                plugged_.Raise();
                return;
            }
        } else if (position == kNotListed) {
            ports_.Remove(i);
            RefreshReplugged();
            unplugged_.Raise();
            return;
        }
    }
}

void Device::CloseUnplugged() noexcept
{
    try {
        SetCamera(-1);
    } catch (...) {
        // Stopping the work on a camera that is gone may fail; the device
        // closes all the same.
        try {
            CloseInterfaces(true);
        } catch (...) {
            DetachPorts();
        }
    }
}

void Device::OnTransferFoundDeviceGone()
{
    if (lost_.exchange(true))
        return;
    // The hot-plug notification may be late or lost (a bouncing cable): the
    // refresh then finds the master port gone and follows the camera.
    registry_->GetHotplugManager().Post(USBManager::Message::DeviceRemoveComplete);
}

bool Device::ReopenBounced(const CameraList& list, uint8_t relisted) noexcept
{
    std::unique_ptr<BusyMarker> marker = std::move(busyMarker_);
    CloseUnplugged();
    int32_t familyIndex = 0;
    for (size_t i = 0; i < relisted; ++i)
        familyIndex += IsOfClassFamily(list[i].ProductId) ? 1 : 0;
    try {
        SetCamera(familyIndex);
    } catch (...) {
        CloseUnplugged();
        return false;
    }
    busyMarker_ = std::move(marker);
    return true;
}

void Device::RefreshReplugged() noexcept
{
    try {
        Refresh();
    } catch (...) {
        // The host still hears of the port that came or went, and may
        // refresh or re-initialise the camera itself.
    }
}

} // namespace CVynUSB3
