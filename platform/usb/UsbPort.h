#pragma once

#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

class UsbPortLink;

// One camera port: the USB device opened by its number in the backend's
// list. This is the driver object of one port of a camera (a camera with
// several USB ports has one per port). Transfers run on its endpoints (those of the current alternate
// setting). Open must not race with other calls on the same object; every
// other call may come from any thread, and Close may run while other
// threads still use the endpoints (their transfers then end).
//
// After the device is removed every operation fails at once with
// UsbError::DeviceNotConnected and every pending transfer completes with a
// failure; the identity and descriptors read at open stay readable.
class UsbPort {
public:
    explicit UsbPort(std::shared_ptr<UsbBackend> backend);
    ~UsbPort(); // closes
    UsbPort(const UsbPort&) = delete;
    UsbPort& operator=(const UsbPort&) = delete;

    const std::shared_ptr<UsbBackend>& GetBackend() const noexcept { return backend_; }
    // Number of present devices in the backend's list.
    uint32_t DeviceCount() const;

    // Closes what is open, then opens the device with that number. False
    // with the last error set when it fails. Endpoint pointers from an
    // earlier open become invalid.
    bool Open(uint32_t number);
    // Cancels every pending transfer, waits for each, and releases the
    // device. The endpoints stay valid objects whose calls then fail.
    void Close();
    bool IsOpen() const;
    // Whether the device went away while open (unplugged, also when it has
    // been plugged in again since: that is a new device to open).
    bool IsGone() const;
    // The number it was opened with.
    uint32_t GetNumber() const;
    uint32_t GetLastError() const;
    // What the backend says to do about the last error (no permission on
    // the device node, a memory limit, a device claimed elsewhere); empty
    // when it has nothing to add.
    std::wstring GetLastErrorText() const;

    // Resets the port: pending transfers are cancelled and waited for, the
    // alternate setting returns to 0 and the device keeps its number.
    bool Reset();

    UsbDeviceIdentity GetIdentity() const;
    uint16_t GetVendorId() const;
    uint16_t GetProductId() const;
    uint16_t GetBcdUsb() const;
    bool IsSuperSpeed() const;
    std::wstring GetManufacturer() const;
    std::wstring GetProduct() const;
    std::wstring GetSerialNumber() const;
    std::wstring GetDescription() const;

    // The interface's alternate settings, each with up to 32 endpoints.
    std::vector<UsbAltSetting> GetAltSettings() const;
    uint8_t GetAltSetting() const;
    // Pending transfers are cancelled and waited for first.
    bool SetAltSetting(uint8_t altSetting);

    // The endpoints of the current alternate setting, in descriptor order.
    size_t GetEndpointCount() const;
    UsbEndpoint* GetEndpoint(size_t index) const;
    UsbEndpoint* FindEndpoint(uint8_t address) const;

private:
    struct AltEndpoints {
        uint8_t number;
        std::vector<std::unique_ptr<UsbEndpoint>> endpoints;
    };
    const AltEndpoints* CurrentEndpoints() const;
    std::shared_ptr<UsbPortLink> GetLink() const;
    bool Fail(uint32_t error) const;

    std::shared_ptr<UsbBackend> backend_;
    mutable std::mutex mutex_;
    std::shared_ptr<UsbPortLink> link_;
    bool open_ = false;
    uint32_t number_ = 0;
    mutable uint32_t lastError_ = UsbError::Success;
    mutable uint8_t lastAltSetting_ = 0;
    UsbDeviceDescription description_;
    std::vector<AltEndpoints> endpoints_;
};

} // namespace CVynUSB3::Platform
