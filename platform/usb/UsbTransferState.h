#pragma once

#include "platform/os/WakeWord.h"
#include "platform/usb/UsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace CVynUSB3::Platform {

class UsbEndpoint;
class UsbPortLink;

// The layer's side of one submitted transfer: what the backend completes and
// what the caller waits for.
class UsbTransferState final : public UsbTransferRequest {
public:
    UsbTransferState(const UsbEndpointDescriptor& endpoint, uint8_t* buffer, size_t length, const UsbEndpoint* owner,
                     std::shared_ptr<UsbPortLink> link) noexcept;

    void Complete(uint32_t error, size_t transferred) noexcept override;
    void CompleteQuietly(uint32_t error, size_t transferred) noexcept override;
    void WakeWaiters() noexcept override;

    // True when the transfer has completed within the time (never cancels);
    // false at once once interrupted.
    bool WaitFor(uint32_t timeoutMs);
    // Until the transfer has completed, interrupted or not.
    void Wait();
    // Ends the waits of WaitFor, now and later, without ending the transfer.
    void Interrupt() noexcept;
    bool IsCompleted() const;
    uint32_t GetError() const;
    size_t GetTransferred() const;

    const UsbEndpoint* GetOwner() const noexcept { return owner_; }
    UsbPortLink& GetLink() const noexcept { return *link_; }

private:
    friend class UsbPortLink;

    const UsbEndpoint* owner_;
    std::shared_ptr<UsbPortLink> link_;
    mutable std::mutex mutex_;
    WakeWord completed_;
    bool done_ = false;
    bool interrupted_ = false;
    uint32_t error_ = UsbError::IoPending;
    size_t transferred_ = 0;
    // The link's list of pending transfers, under its mutex: in it, a state
    // owns itself, so that submitting and completing allocate nothing.
    std::shared_ptr<UsbTransferState> pendingSelf_;
    UsbTransferState* pendingPrev_ = nullptr;
    UsbTransferState* pendingNext_ = nullptr;
};

} // namespace CVynUSB3::Platform
