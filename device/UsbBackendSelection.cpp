#include "device/UsbBackendSelection.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "device/CameraListMutex.h"
#include "device/DeviceRegistry.h"
#include "platform/usb/EmptyUsbBackend.h"

#include <mutex>
#include <new>

namespace CVynUSB3 {
namespace {

struct Selection {
    std::mutex mutex;
    std::shared_ptr<Platform::UsbBackend> installed;
    std::shared_ptr<Platform::UsbBackend> fallback = std::make_shared<Platform::EmptyUsbBackend>();
};

// Built by the load order, so it needs no construction of its own.
alignas(Selection) unsigned char gStorage[sizeof(Selection)];
constinit Selection* gSelection = nullptr;

Selection& TheSelection()
{
    if (gSelection == nullptr)
        ThrowOutOfMemory();
    return *gSelection;
}

} // namespace

std::shared_ptr<Platform::UsbBackend> GetCurrentUsbBackend()
{
    Selection& selection = TheSelection();
    std::lock_guard lock(selection.mutex);
    return selection.installed != nullptr ? selection.installed : selection.fallback;
}

void StartUsbBackendSelection()
{
    gSelection = new (gStorage) Selection();
}

void StopUsbBackendSelection() noexcept
{
    if (gSelection != nullptr)
        gSelection->~Selection();
    gSelection = nullptr;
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
