/*
 * Opening any device number fails with DeviceNotConnected, and a hotplug subscription is empty, so
 * no event arrives.
 */
#include "platform/usb/EmptyUsbBackend.h"

namespace CVynUSB3::Platform {

std::unique_ptr<UsbPortConnection> EmptyUsbBackend::Open(uint32_t, uint32_t& error)
{
    error = UsbError::DeviceNotConnected;
    return nullptr;
}

UsbHotplugSubscription EmptyUsbBackend::SubscribeHotplug(UsbHotplugHandler)
{
    return {}; // nothing ever arrives
}

} // namespace CVynUSB3::Platform
