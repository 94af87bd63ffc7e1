#include "device/UsbBackendSelection.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "device/CameraListMutex.h"
#include "device/DeviceRegistry.h"
#include "platform/usb/EmptyUsbBackend.h"

#include <mutex>

namespace CVynUSB3 {
namespace {

struct Selection {
    std::mutex mutex;
    std::shared_ptr<Platform::UsbBackend> installed;
    std::shared_ptr<Platform::UsbBackend> fallback = std::make_shared<Platform::EmptyUsbBackend>();
};

Selection& TheSelection()
{
    static Selection selection;
    return selection;
}

} // namespace

std::shared_ptr<Platform::UsbBackend> GetCurrentUsbBackend()
{
    Selection& selection = TheSelection();
    std::lock_guard lock(selection.mutex);
    return selection.installed != nullptr ? selection.installed : selection.fallback;
}

void SetCurrentUsbBackend(std::shared_ptr<Platform::UsbBackend> backend)
{
    // Devices join their registry under the camera-list mutex: none can
    // appear between the check and the change.
    CVynUSB3::Lock listLock(CameraListMutex());
    if (DeviceRegistry::AnyDeviceExists())
        throw InvalidOperationException(L"The USB backend cannot be changed while devices exist.");
    Selection& selection = TheSelection();
    std::lock_guard lock(selection.mutex);
    selection.installed = std::move(backend);
}

} // namespace CVynUSB3
