/*
 * Holds the process-wide backend choice behind one mutex: SetCurrentUsbBackend stores or clears
 * the installed backend, and GetCurrentUsbBackend hands out a shared owner of it or of the empty
 * fallback.
 */
#include "platform/usb/UsbBackendSelection.h"

#include <mutex>

namespace CVynUSB3::Platform {

namespace {

struct Selection {
    std::mutex mutex;
    std::shared_ptr<UsbBackend> installed;
    std::shared_ptr<UsbBackend> fallback = std::make_shared<EmptyUsbBackend>();
};

Selection& TheSelection()
{
    static Selection selection;
    return selection;
}

} // namespace

std::unique_ptr<UsbPortConnection> EmptyUsbBackend::Open(uint32_t, uint32_t& error)
{
    // Every number counts as absent, since this backend never lists a device.
    error = UsbError::DeviceNotConnected;
    return nullptr;
}

UsbHotplugSubscription EmptyUsbBackend::SubscribeHotplug(UsbHotplugHandler)
{
    return {}; // nothing ever arrives
}

std::shared_ptr<UsbBackend> GetCurrentUsbBackend()
{
    Selection& selection = TheSelection();
    std::lock_guard lock(selection.mutex);
    // Returns a shared owner, so a backend replaced later stays alive for whoever still holds it.
    return selection.installed != nullptr ? selection.installed : selection.fallback;
}

void SetCurrentUsbBackend(std::shared_ptr<UsbBackend> backend)
{
    Selection& selection = TheSelection();
    std::lock_guard lock(selection.mutex);
    selection.installed = std::move(backend);
}

} // namespace CVynUSB3::Platform
