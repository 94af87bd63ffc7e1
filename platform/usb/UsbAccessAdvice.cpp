/*
 * Builds the wide-character messages shown when a camera's USB node cannot be opened, is claimed
 * by another process, or lacks usbfs memory, and reads the usbfs memory limit in megabytes from a
 * file.
 */
#include "platform/usb/UsbAccessAdvice.h"

#include <fstream>

namespace CVynUSB3::Platform::UsbAccessAdvice {
namespace {

std::wstring Wide(const std::string& text)
{
    // Each byte becomes one wide character of the same value.
    return std::wstring(text.begin(), text.end()); // paths and numbers here are ASCII
}

} // namespace

std::wstring NoPermission(const std::string& node)
{
    return L"No permission to open the camera's USB device node " + Wide(node) +
           L": run as root or install the udev rules shipped in " + Wide(UdevRulesFile) +
           L" (copy it to /etc/udev/rules.d/, run 'udevadm control --reload-rules && udevadm trigger', "
           L"add your user to the group 'plugdev' and plug the camera in again).";
}

std::wstring UsbfsMemoryTooSmall(std::optional<uint32_t> limitMb, uint64_t bytesInFlight)
{
    // Rounds up to whole megabytes: 1,048,577 bytes in flight give (1,048,577 + 1,048,575) >> 20 =
    // 2 MB.
    const uint64_t neededMb = (bytesInFlight + (1u << 20) - 1) >> 20;
    // An unread limit is shown as unknown rather than as a number.
    std::wstring limit = limitMb ? std::to_wstring(*limitMb) + L" MB" : std::wstring(L"unknown");
    return L"The usbfs memory limit is too small for the configured transfers (limit " + limit + L", " +
           std::to_wstring(neededMb) + L" MB in flight): raise " + Wide(UsbfsMemoryLimitFile) +
           L" (as root: echo 1000 > " + Wide(UsbfsMemoryLimitFile) +
           L"; lasting: the kernel parameter usbcore.usbfs_memory_mb=1000), or use fewer or smaller transfers.";
}

std::wstring ClaimedElsewhere(const std::string& node)
{
    return L"The camera's USB interface (" + Wide(node) +
           L") is claimed by another process: close the other program that uses the camera, then open it again.";
}

std::optional<uint32_t> ReadUsbfsMemoryLimitMb(const std::string& path)
{
    std::ifstream file(path);
    uint64_t value = 0;
    // Nothing when the file is missing, holds no number, or the value does not fit in 32 bits; a
    // file holding 16 gives 16.
    if (!(file >> value) || value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

} // namespace CVynUSB3::Platform::UsbAccessAdvice
