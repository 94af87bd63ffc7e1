#pragma once

#include "platform/usb/UsbBackend.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Platform {

class UsbTransferState;

// One open session of a device object: the backend connection, the
// transfers pending on it, and the close that cancels and waits for them.
// Shared by the device object, its endpoints and their transfers, so that a
// transfer can be cancelled and waited for whatever is destroyed first.
class UsbPortLink {
public:
    explicit UsbPortLink(std::unique_ptr<UsbPortConnection> connection);
    ~UsbPortLink();
    UsbPortLink(const UsbPortLink&) = delete;
    UsbPortLink& operator=(const UsbPortLink&) = delete;

    // Closed or gone: every operation answers UsbError::DeviceNotConnected.
    bool IsUsable() const;
    // The device went away (unplugged); a closed link is not gone.
    bool IsGone() const;

    // Submits on an endpoint of `altSetting`, which must be the current one.
    uint32_t Submit(const std::shared_ptr<UsbTransferState>& state, uint8_t altSetting);
    // Asks the backend to end a pending transfer; does not wait.
    void Cancel(UsbTransferState& state);
    // Cancels every pending transfer that `which` selects and waits until
    // each has completed.
    void CancelAndWait(const std::function<bool(const UsbTransferState&)>& which);
    // Interrupts the waits for every pending transfer that `which` selects
    // (UsbTransferState::Interrupt); cancels nothing.
    void InterruptWaits(const std::function<bool(const UsbTransferState&)>& which);
    // Called by a transfer when the backend completed it.
    void OnCompleted(UsbTransferState& state) noexcept;

    uint8_t GetAltSetting(uint8_t fallback) const;
    uint32_t SetAltSetting(uint8_t altSetting);
    uint32_t ResetPort();
    uint32_t ClearHalt(uint8_t endpointAddress);

    // Cancels and waits for every pending transfer, then releases the
    // connection. Idempotent; concurrent callers all return after the close.
    void Close();

private:
    class Use;

    // Takes the state out of the pending list (when there); call with mutex_ held.
    std::shared_ptr<UsbTransferState> RemovePendingLocked(UsbTransferState& state) noexcept;
    // The pending transfers that `which` selects; call with mutex_ held.
    std::vector<std::shared_ptr<UsbTransferState>> SelectPendingLocked(
        const std::function<bool(const UsbTransferState&)>& which) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::unique_ptr<UsbPortConnection> connection_;
    bool closing_ = false;
    bool closed_ = false;
    mutable unsigned users_ = 0;
    UsbTransferState* pending_ = nullptr; // the first of the pending transfers' list
};

} // namespace CVynUSB3::Platform
