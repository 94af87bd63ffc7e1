#pragma once

#include "platform/usb/UsbHotplugNotifier.h"
#include "platform/usb/UsbTypes.h"
#include "platform/usb/libusb/LibusbSession.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Platform {

// Which devices the backend lists: those of the configured vendor, and of
// the listed products when the list is not empty.
struct LibusbDeviceFilter {
    uint16_t vendorId = 0;
    std::vector<uint16_t> productIds;

    bool Accepts(uint16_t vendor, uint16_t product) const noexcept;
};

// The present devices that pass the filter, numbered in the order they were
// found (those found together by bus and port), with a new instance ID for
// each presence. A refresh compares with libusb's device list, posts an
// arrival or removal for each change and ends the connections of removed
// devices.
class LibusbDeviceRoster {
public:
    LibusbDeviceRoster(std::shared_ptr<LibusbSession> session, LibusbDeviceFilter filter,
                       UsbHotplugNotifier& notifier);
    ~LibusbDeviceRoster();
    LibusbDeviceRoster(const LibusbDeviceRoster&) = delete;
    LibusbDeviceRoster& operator=(const LibusbDeviceRoster&) = delete;

    std::vector<UsbDeviceEntry> Refresh();
    // The device with that number, referenced for the caller (who drops the
    // reference with UnrefDevice); null when there is none.
    libusb_device* Reference(uint32_t number);

private:
    struct Present {
        libusb_device* device;
        UsbDeviceEntry entry;
    };
    UsbDeviceIdentity ReadIdentity(libusb_device* device, const libusb_device_descriptor& descriptor);
    std::vector<UsbDeviceEntry> EntriesLocked() const;

    const std::shared_ptr<LibusbSession> session_;
    const LibusbDeviceFilter filter_;
    UsbHotplugNotifier& notifier_;
    mutable std::mutex mutex_;
    std::vector<Present> present_;
    uint64_t nextInstanceId_ = 1;
};

} // namespace CVynUSB3::Platform
