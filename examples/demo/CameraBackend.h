#pragma once

#include <memory>
#include <string>

namespace CVynUSB3 {
namespace Platform {
class UsbBackend;
}
namespace Sim {
class Camera;
class SimBus;
} // namespace Sim
} // namespace CVynUSB3

namespace VynDemo {

// How the demo reaches its cameras. When no camera is attached it carries a
// simulated camera on a simulated bus of its own, which it keeps plugged in
// for as long as it lives: it must outlive every device opened on it.
class CameraBackend {
public:
    CameraBackend(std::shared_ptr<CVynUSB3::Platform::UsbBackend> usb, std::string description);
    CameraBackend(std::shared_ptr<CVynUSB3::Sim::SimBus> bus, std::unique_ptr<CVynUSB3::Sim::Camera> camera);
    CameraBackend(CameraBackend&&) noexcept;
    CameraBackend& operator=(CameraBackend&&) = delete;
    ~CameraBackend();

    const std::shared_ptr<CVynUSB3::Platform::UsbBackend>& GetUsb() const noexcept { return usb_; }
    bool IsSimulated() const noexcept { return simulatedCamera_ != nullptr; }
    // "USB" or "simulated camera ...", for the demo's first lines.
    const std::string& GetDescription() const noexcept { return description_; }

private:
    std::shared_ptr<CVynUSB3::Platform::UsbBackend> usb_;
    std::shared_ptr<CVynUSB3::Sim::SimBus> simulatedBus_;
    std::unique_ptr<CVynUSB3::Sim::Camera> simulatedCamera_;
    std::string description_;
};

// The one place where the demo chooses its backend: the hardware backend
// when it lists a camera, else the built-in simulated camera (a colour
// camera whose modes stream a test pattern at the frame rate set).
CameraBackend ChooseCameraBackend();

} // namespace VynDemo
