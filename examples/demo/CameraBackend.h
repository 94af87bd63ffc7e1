#pragma once

#include "api/UsbBackendChoice.h"

#include <memory>
#include <string>

namespace VynDemo {

// How the demo reaches its cameras: the backend VYNUSB3_BACKEND chooses (a
// real camera through libusb when one is attached), else a simulated camera
// on a simulated bus of its own, kept plugged in for as long as this lives:
// it must outlive every device opened on it.
class CameraBackend {
public:
    explicit CameraBackend(CVynUSB3::ChosenUsbBackend chosen);
    CameraBackend(CameraBackend&&) noexcept;
    CameraBackend& operator=(CameraBackend&&) = delete;
    ~CameraBackend();

    const std::shared_ptr<CVynUSB3::Platform::UsbBackend>& GetUsb() const noexcept { return chosen_.backend; }
    bool IsSimulated() const noexcept { return chosen_.simulatedCamera != nullptr; }
    // "USB (libusb)" or "simulated camera ...", for the demo's first lines.
    const std::string& GetDescription() const noexcept { return description_; }

private:
    CVynUSB3::ChosenUsbBackend chosen_;
    std::string description_;
};

// The one place where the demo chooses its backend; the simulated camera is
// a colour camera whose modes stream a test pattern at the frame rate set.
CameraBackend ChooseCameraBackend();

} // namespace VynDemo
