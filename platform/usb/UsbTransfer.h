#pragma once

#include <cstdint>
#include <memory>

namespace CVynUSB3::Platform {

class UsbEndpoint;
class UsbTransferState;

// The context of one overlapped transfer, as returned by
// UsbEndpoint::BeginDataXfer. Finish it exactly once with the endpoint that
// began it. A context that is destroyed unfinished cancels its transfer and
// waits for it, so the buffer is never touched after the context is gone.
class UsbTransfer {
public:
    UsbTransfer() noexcept = default;
    UsbTransfer(UsbTransfer&& other) noexcept;
    UsbTransfer& operator=(UsbTransfer&& other) noexcept;
    UsbTransfer(const UsbTransfer&) = delete;
    UsbTransfer& operator=(const UsbTransfer&) = delete;
    ~UsbTransfer();

    // Begun and not yet finished (also when the submit failed).
    bool IsBegun() const noexcept { return endpoint_ != nullptr; }
    // The submit succeeded; false for a failed begin and an empty context.
    bool IsSubmitted() const noexcept { return state_ != nullptr; }
    // The error of a failed submit, else UsbError::Success.
    uint32_t GetSubmitError() const noexcept { return submitError_; }

private:
    friend class UsbEndpoint;
    void Discard() noexcept;

    const UsbEndpoint* endpoint_ = nullptr;
    std::shared_ptr<UsbTransferState> state_;
    uint32_t submitError_ = 0;
};

} // namespace CVynUSB3::Platform
