#pragma once

#include <libusb.h>

#include <cstdint>

namespace CVynUSB3::Platform {

// libusb's return codes as the USB layer's error numbers.
uint32_t UsbErrorOfLibusb(int libusbError) noexcept;

// A finished transfer's status as the USB layer's error number. A transfer
// cancelled because its device went away reports the removal, not an abort.
uint32_t UsbErrorOfTransferStatus(libusb_transfer_status status, bool deviceGone) noexcept;

} // namespace CVynUSB3::Platform
