#pragma once

#include "platform/usb/UsbBackend.h"

#include <memory>

namespace CVynUSB3::Platform {

// The backend that the library's device objects use: the one installed last,
// or, until one is installed, a backend that lists no device.
std::shared_ptr<UsbBackend> GetCurrentUsbBackend();
// Null returns to the default. Device objects already open keep the backend
// they were opened with.
void SetCurrentUsbBackend(std::shared_ptr<UsbBackend> backend);

// A backend without devices.
class EmptyUsbBackend final : public UsbBackend {
public:
    std::vector<UsbDeviceEntry> ListDevices() override { return {}; }
    std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) override;
    UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler handler) override;
};

} // namespace CVynUSB3::Platform
