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
    // A reference of this step's own: the port may be dropped below.
    const std::shared_ptr<Platform::UsbPort> master = ports_.Share(0);
    const std::wstring serialNumber = master->GetSerialNumber();
    const uint8_t position = FindListIndex(list, master->GetProductId(), serialNumber);
    if (position == kNotListed || master->IsGone()) {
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

    const SlaveChange slaves = DropGoneSlavePorts(list);
    const bool portReturned =
        newcomer != nullptr && SameSerialNumber(newcomer->SerialNumber.View(), serialNumber);
    if (!slaves.wentAway && !slaves.bounced && !portReturned)
        return;
    // The refresh opens every port the camera has listed now, at its new
    // place: the one that came back as a newcomer and the ones that bounced.
    const bool refreshed = RefreshReplugged();
    if (slaves.wentAway || slaves.bounced)
        unplugged_.Raise();
    if (portReturned || (slaves.bounced && refreshed))
        plugged_.Raise();
}

Device::SlaveChange Device::DropGoneSlavePorts(const CameraList& list)
{
    SlaveChange change;
    for (size_t i = ports_.Count(); i-- > 1;) {
        Platform::UsbPort& port = ports_.At(i);
        const bool listed = FindListIndex(list, port.GetProductId(), port.GetSerialNumber()) != kNotListed;
        // Listed but gone: unplugged and back before this refresh, so the
        // connection is dead while the port is there at another place.
        if (listed && !port.IsGone())
            continue;
        (listed ? change.bounced : change.wentAway) = true;
        ports_.Remove(i);
    }
    return change;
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

bool Device::RefreshReplugged() noexcept
{
    try {
        Refresh();
        return true;
    } catch (...) {
        // The host still hears of the port that came or went, and may
        // refresh or re-initialise the camera itself.
        return false;
    }
}

} // namespace CVynUSB3
