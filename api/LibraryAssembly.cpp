// The one unit that puts the layers together: it alone may name set-ups of
// every layer, so the layers below never include the ones above them.
#include "api/LibraryAssembly.h"

#include "device/CameraListMutex.h"
#include "device/StreamingSetUp.h"
#include "device/UsbBackendSelection.h"
#include "imaging/EmptyFrameHandles.h"
#include "imaging/LockedMemory.h"

namespace CVynUSB3 {
namespace {

// The process-wide set-ups, in load order. Adding one is adding a line.
constexpr StartUpStep kLoadOrder[] = {
    {"streaming", [] { StreamingSetUp().AddReference(); }, []() noexcept { StreamingSetUp().Release(); }},
    {"empty frame handles", &StartEmptyFrameHandles, &StopEmptyFrameHandles},
    {"camera list", &StartCameraListMutex, &StopCameraListMutex},
    {"USB backend choice", &StartUsbBackendSelection, &StopUsbBackendSelection},
    {"locked memory", &LockedMemory::Init, &LockedMemory::Shutdown},
};

// The first static object of the library to be built and the last destroyed.
__attribute__((init_priority(101))) LibraryLifetime gLibraryLifetime(kLoadOrder);

} // namespace

std::span<const StartUpStep> LoadOrder() noexcept
{
    return kLoadOrder;
}

} // namespace CVynUSB3
