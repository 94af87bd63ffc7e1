#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace CVynUSB3 {

namespace Platform {
class UsbBackend;
}
namespace Sim {
class Camera;
struct CameraModel;
}

enum class UsbBackendKind { Simulated, Libusb };

// The backend a host program uses, with the simulated camera that lives on
// it when it is the simulated bus (keep the whole object while devices of
// the backend are in use).
struct ChosenUsbBackend {
    UsbBackendKind kind = UsbBackendKind::Simulated;
    std::shared_ptr<Platform::UsbBackend> backend;
    std::shared_ptr<Sim::Camera> simulatedCamera; // null for real hardware
};

// The environment variable that chooses: "sim", "libusb" or "auto" (also
// when unset or empty): real hardware when a camera of the product tables is
// attached, else one simulated camera.
inline constexpr const char* UsbBackendVariable = "VYNUSB3_BACKEND";

// The choice alone. Raises ArgumentException for another setting and
// NotImplementedException for "libusb" in a build without it;
// `realCameraPresent` is asked only for "auto" in a build with libusb.
UsbBackendKind DecideUsbBackend(std::string_view setting, bool libusbBuilt,
                                const std::function<bool()>& realCameraPresent);

// The backend that VYNUSB3_BACKEND chooses, ready to use; the libusb one
// lists the devices of the vendor in the product tables (VYNUSB3_PRODUCT_TABLES).
// A host installs it with SetCurrentUsbBackend(choice.backend). The
// simulated camera is `simulatedModel` (a family-5 camera without it).
ChosenUsbBackend ChooseUsbBackend();
ChosenUsbBackend ChooseUsbBackend(const Sim::CameraModel& simulatedModel);
// The same for a setting given (the variable's values).
ChosenUsbBackend ChooseUsbBackend(std::string_view setting, const Sim::CameraModel& simulatedModel);
// The simulated camera of a host that names none: a colour camera of
// family 5 with current firmware, serial "SIM00001", with chunk data in
// each mode, triggers, digital I/O (port 0 wired to port 1), a serial port
// wired back to itself, a sequencer and a profilometer.
Sim::CameraModel DefaultSimulatedCamera();
// The simulated cameras a host picks by name: a two-head camera (family 10)
// with its second output enabled, and a reduced camera (family 5) whose
// output lines are wired back to its inputs.
Sim::CameraModel TwoHeadSimulatedCamera();
Sim::CameraModel ReducedSimulatedCamera();

// Makes `chosen` the current backend (SetCurrentUsbBackend, refused while
// devices exist), keeping its simulated camera alive with it, and returns
// once the simulated camera's plug-in has been delivered.
void InstallUsbBackend(ChosenUsbBackend chosen);

} // namespace CVynUSB3
