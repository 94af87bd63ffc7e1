#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace CVynUSB3::Platform {

// The texts that tell a user of real hardware on Linux what to do when the
// system refuses the camera.
namespace UsbAccessAdvice {

inline constexpr const char* UdevRulesFile = "platform/usb/udev/70-vynusb3.rules";
inline constexpr const char* UsbfsMemoryLimitFile = "/sys/module/usbcore/parameters/usbfs_memory_mb";

// `node` is the device node, e.g. /dev/bus/usb/002/005.
std::wstring NoPermission(const std::string& node);
// `limitMb` is the current usbfs limit (nothing when it could not be read),
// `bytesInFlight` what the transfers in flight needed when it was hit.
std::wstring UsbfsMemoryTooSmall(std::optional<uint32_t> limitMb, uint64_t bytesInFlight);
std::wstring ClaimedElsewhere(const std::string& node);

// The usbfs memory limit in MB (0: no limit); nothing when unreadable.
std::optional<uint32_t> ReadUsbfsMemoryLimitMb(const std::string& path = UsbfsMemoryLimitFile);

} // namespace UsbAccessAdvice

} // namespace CVynUSB3::Platform
