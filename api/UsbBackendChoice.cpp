#include "api/UsbBackendChoice.h"

#include "core/Exception.h"
#include "device/ProductTables.h"
#include "platform/usb/UsbBackend.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

#if VYN_HAVE_LIBUSB
#include "platform/usb/libusb/LibusbBackend.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

namespace CVynUSB3 {
namespace {

#if VYN_HAVE_LIBUSB
constexpr bool kLibusbBuilt = true;
#else
constexpr bool kLibusbBuilt = false;
#endif

ChosenUsbBackend SimulatedCamera(const Sim::CameraModel& model)
{
    ChosenUsbBackend chosen;
    auto bus = std::make_shared<Sim::SimBus>();
    chosen.simulatedCamera = std::make_shared<Sim::Camera>(model);
    chosen.simulatedCamera->PlugInto(bus);
    chosen.backend = std::move(bus);
    return chosen;
}

#if VYN_HAVE_LIBUSB
std::shared_ptr<Platform::LibusbBackend> RealHardware()
{
    // Every product of the vendor: the slave ports of a camera have product
    // IDs that stand in no list.
    return std::make_shared<Platform::LibusbBackend>(
        Platform::LibusbDeviceFilter{ProductTables::Current().GetVendorId(), {}});
}

bool AnyKnownCamera(Platform::UsbBackend& backend)
{
    const ProductTables& tables = ProductTables::Current();
    const auto devices = backend.ListDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [&](const auto& entry) { return tables.IsKnownProduct(entry.identity.productId); });
}
#endif

} // namespace

UsbBackendKind DecideUsbBackend(std::string_view setting, bool libusbBuilt,
                                const std::function<bool()>& realCameraPresent)
{
    if (setting == "sim")
        return UsbBackendKind::Simulated;
    if (setting == "libusb") {
        if (!libusbBuilt)
            throw NotImplementedException(
                L"VYNUSB3_BACKEND=libusb: this build has no libusb backend (configure with -DVYN_WITH_LIBUSB=ON).");
        return UsbBackendKind::Libusb;
    }
    if (setting.empty() || setting == "auto")
        return libusbBuilt && realCameraPresent() ? UsbBackendKind::Libusb : UsbBackendKind::Simulated;
    throw ArgumentException(L"VYNUSB3_BACKEND", L"VYNUSB3_BACKEND must be sim, libusb or auto.");
}

ChosenUsbBackend ChooseUsbBackend()
{
    return ChooseUsbBackend(Sim::CameraModel::ForFamily(5, L"SIM00001"));
}

ChosenUsbBackend ChooseUsbBackend(const Sim::CameraModel& simulatedModel)
{
    const char* value = std::getenv(UsbBackendVariable);
    const std::string setting = value != nullptr ? value : "";
#if VYN_HAVE_LIBUSB
    std::shared_ptr<Platform::LibusbBackend> real;
    auto present = [&] {
        real = RealHardware();
        return AnyKnownCamera(*real);
    };
    if (DecideUsbBackend(setting, kLibusbBuilt, present) == UsbBackendKind::Libusb) {
        ChosenUsbBackend chosen;
        chosen.kind = UsbBackendKind::Libusb;
        chosen.backend = real != nullptr ? std::move(real) : RealHardware();
        return chosen;
    }
#else
    DecideUsbBackend(setting, kLibusbBuilt, [] { return false; });
#endif
    return SimulatedCamera(simulatedModel);
}

} // namespace CVynUSB3
