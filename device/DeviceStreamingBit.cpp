#include "device/BusyMarker.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "platform/usb/UsbPort.h"

namespace CVynUSB3 {

std::optional<StreamedCamera> Device::OpenCamera()
{
    CVynUSB3::Lock lock(deviceLock_);
    if (cameraIndex_.load() == -1)
        return std::nullopt;
    const Platform::UsbPort& master = ports_.At(0);
    return StreamedCamera{master.GetProductId(), master.GetSerialNumber()};
}

bool Device::MarkerHeldElsewhere()
{
    CVynUSB3::Lock lock(deviceLock_);
    const Platform::UsbPort& master = ports_.At(0);
    DeviceInfo camera;
    camera.VendorId = master.GetVendorId();
    camera.ProductId = master.GetProductId();
    camera.SerialNumber = String(master.GetSerialNumber());
    return BusyMarker::IsHeldElsewhere(camera);
}

void Device::NoteStreamingLeftOn() noexcept
{
    try {
        if (const std::optional<StreamedCamera> camera = OpenCamera())
            registry_->GetStreamingLedger().Note(*this, *camera);
    } catch (...) {
        // Without the note the camera's bit is refused as another's, as
        // before: Init clears it.
    }
}

bool Device::HasStreamingLeftOn()
{
    const std::optional<StreamedCamera> camera = OpenCamera();
    return camera && registry_->GetStreamingLedger().HasNote(*this, *camera);
}

void Device::DropStreamingLeftOn() noexcept
{
    try {
        if (const std::optional<StreamedCamera> camera = OpenCamera())
            registry_->GetStreamingLedger().DropNote(*this, *camera);
    } catch (...) {
        // A note kept too long only switches off a bit found on at the next
        // open, and never one that a connection of this process claimed.
    }
}

bool Device::OwnsStreamingBit()
{
    CVynUSB3::Lock lock(deviceLock_);
    const std::optional<StreamedCamera> camera = OpenCamera();
    if (!camera)
        return false;
    const StreamingLedger& ledger = registry_->GetStreamingLedger();
    // The stream of another live connection of this process: never stopped
    // from here, whatever this one holds.
    if (ledger.ClaimedByAnother(*this, *camera))
        return false;
    if (HoldsBusyMarker())
        return true;
    // A try-open elsewhere may have taken the camera since, and started it.
    return ledger.HasNote(*this, *camera) && !MarkerHeldElsewhere();
}

bool Device::ClaimStreaming()
{
    CVynUSB3::Lock lock(deviceLock_);
    const std::optional<StreamedCamera> camera = OpenCamera();
    return camera && registry_->GetStreamingLedger().Claim(*this, *camera);
}

void Device::ReleaseStreaming() noexcept
{
    registry_->GetStreamingLedger().Release(*this);
}

} // namespace CVynUSB3
