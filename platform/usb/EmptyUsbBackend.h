#pragma once

#include "platform/usb/UsbBackend.h"

namespace CVynUSB3::Platform {

// A backend without devices: what a device uses until the host names one.
class EmptyUsbBackend final : public UsbBackend {
public:
    std::vector<UsbDeviceEntry> ListDevices() override { return {}; }
    std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) override;
    UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler handler) override;
};

} // namespace CVynUSB3::Platform
