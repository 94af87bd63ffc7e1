#pragma once

#include "platform/usb/UsbDescriptorParser.h"
#include "platform/usb/UsbTypes.h"
#include "platform/usb/libusb/LibusbCalls.h"

#include <optional>
#include <string>

namespace CVynUSB3::Platform::LibusbReading {

// The device node, e.g. /dev/bus/usb/002/005, for messages.
std::string DeviceNode(LibusbCalls& calls, libusb_device* device);

// The identity from the device descriptor; the strings are read through
// `handle` and stay empty without one (a device this user may not open).
UsbDeviceIdentity ReadIdentity(LibusbCalls& calls, libusb_device_handle* handle,
                               const libusb_device_descriptor& descriptor);

// The first interface of the active configuration.
std::optional<UsbDescriptors::InterfaceLayout> ReadLayout(LibusbCalls& calls, libusb_device_handle* handle);

} // namespace CVynUSB3::Platform::LibusbReading
