#pragma once

#include "platform/usb/UsbHotplugNotifier.h"
#include "platform/usb/UsbTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

// One transfer as a backend sees it. The layer keeps the buffer alive and
// untouched until Complete has been called.
class UsbTransferRequest {
public:
    UsbTransferRequest(const UsbEndpointDescriptor& endpoint, uint8_t* buffer, size_t length) noexcept
        : endpoint_(endpoint), buffer_(buffer), length_(length)
    {
    }
    UsbTransferRequest(const UsbTransferRequest&) = delete;
    UsbTransferRequest& operator=(const UsbTransferRequest&) = delete;
    virtual ~UsbTransferRequest() = default;

    const UsbEndpointDescriptor& GetEndpoint() const noexcept { return endpoint_; }
    uint8_t* GetBuffer() const noexcept { return buffer_; }
    size_t GetLength() const noexcept { return length_; }

    // The backend calls this exactly once for every request that Submit
    // accepted: on a thread of its own (never inside Submit or Cancel) and
    // without holding a lock that Submit or Cancel take. `transferred` is the
    // number of bytes moved; for isochronous IN transfers the sum over the
    // service intervals. After it returns the backend no longer touches the
    // buffer.
    virtual void Complete(uint32_t error, size_t transferred) noexcept = 0;
    // For a backend that completes several requests in a row: CompleteQuietly
    // on each (in order), then WakeWaiters on each (in the same order). Each
    // reads as complete at once, while a thread waiting for the first is
    // woken once for the whole run instead of once per request. Every quiet
    // completion must be followed by its WakeWaiters; the buffer rule is as
    // for Complete.
    virtual void CompleteQuietly(uint32_t error, size_t transferred) noexcept { Complete(error, transferred); }
    virtual void WakeWaiters() noexcept {}

private:
    UsbEndpointDescriptor endpoint_;
    uint8_t* buffer_;
    size_t length_;
};

// What a backend does for one opened device (one camera port). Every call
// may come from any thread. Once the device is gone every call answers
// UsbError::DeviceNotConnected and every pending request completes with it.
class UsbPortConnection {
public:
    virtual ~UsbPortConnection() = default; // only destroyed with no request pending

    virtual UsbDeviceDescription Describe() const = 0;
    virtual bool IsGone() const noexcept = 0;
    virtual uint8_t GetAltSetting() const = 0;
    // Called with no request pending.
    virtual uint32_t SetAltSetting(uint8_t altSetting) = 0;
    // Resets the port; the device keeps its number. Called with no request pending.
    virtual uint32_t ResetPort() = 0;
    // Success: Complete follows later. Any other value: Complete never comes.
    virtual uint32_t Submit(const std::shared_ptr<UsbTransferRequest>& request) = 0;
    // Asks for a prompt end of a pending request; it then completes with
    // UsbError::OperationAborted unless it had finished already. Requests that
    // are no longer pending are ignored.
    virtual void Cancel(const UsbTransferRequest& request) = 0;
    // Clears a halt (stall) of an endpoint.
    virtual uint32_t ClearHalt(uint8_t endpointAddress) = 0;
};

// One way of reaching USB devices: the simulated bus or real hardware.
class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // The present devices, numbered 0 .. n-1 in a stable order.
    virtual std::vector<UsbDeviceEntry> ListDevices() = 0;
    // Opens the device with that number; null with `error` set when it fails
    // (UsbError::DeviceNotConnected when no device has that number).
    virtual std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) = 0;
    // Arrival and removal notifications, delivered on one thread of the
    // backend and never under its locks.
    virtual UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler handler) = 0;
    // What to do about the latest failure this backend reported with that
    // error number (no permission, a memory limit, a device claimed by
    // another program); empty when it has nothing to add.
    virtual std::wstring ExplainError(uint32_t error) const
    {
        (void)error;
        return {};
    }
};

} // namespace CVynUSB3::Platform
