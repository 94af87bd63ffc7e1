/*
 * Carries out the transfers of one endpoint through the port link it shares with the device's
 * other endpoints. Each transfer is a UsbTransferState allocated from this endpoint's recycler and
 * handed to the link. A UsbTransfer context holds that state until FinishDataXfer, while XferData
 * runs begin, wait and finish in one call. Abort, Reset and InterruptWaits act on every pending
 * transfer whose owner is this endpoint.
 */
#include "platform/usb/UsbEndpoint.h"

#include "platform/usb/UsbPortLink.h"
#include "platform/usb/UsbRecordRecycler.h"
#include "platform/usb/UsbTransferState.h"

#include <chrono>
#include <new>
#include <thread>

namespace CVynUSB3::Platform {

UsbEndpoint::UsbEndpoint(const UsbEndpointDescriptor& descriptor, uint8_t altSetting,
                         std::shared_ptr<UsbPortLink> link)
    : descriptor_(descriptor), altSetting_(altSetting), link_(std::move(link)),
      records_(std::make_shared<UsbRecordRecycler>())
{
}

bool UsbEndpoint::Fail(uint32_t error) noexcept
{
    lastError_.store(error);
    return false;
}

UsbTransfer UsbEndpoint::BeginDataXfer(uint8_t* buffer, size_t length)
{
    UsbTransfer transfer;
    transfer.endpoint_ = this;
    uint32_t error = UsbError::Success;
    // A null buffer is accepted only for a zero-length transfer.
    if (buffer == nullptr && length != 0) {
        error = UsbError::InvalidParameter;
    } else {
        std::shared_ptr<UsbTransferState> state;
        try {
            state = std::allocate_shared<UsbTransferState>(UsbRecordAllocator<UsbTransferState>(records_),
                                                           descriptor_, buffer, length, this, link_);
        } catch (const std::bad_alloc&) {
            error = UsbError::NotEnoughMemory;
        }
        if (state != nullptr) {
            // The context keeps the state only when the link accepted it; otherwise it keeps only
            // the error.
            error = link_->Submit(state, altSetting_);
            if (error == UsbError::Success)
                transfer.state_ = std::move(state);
        }
    }
    if (error != UsbError::Success) {
        transfer.submitError_ = error;
        lastError_.store(error);
    } else {
        lastError_.store(UsbError::IoPending);
    }
    return transfer;
}

bool UsbEndpoint::WaitForXfer(UsbTransfer& transfer, uint32_t timeoutMs)
{
    if (transfer.endpoint_ != this)
        return false;
    if (transfer.state_ == nullptr) {
        if (timeoutMs != UsbNoTimeLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    return transfer.state_->WaitFor(timeoutMs);
}

bool UsbEndpoint::FinishDataXfer(UsbTransfer& transfer, size_t& length)
{
    length = 0;
    if (transfer.endpoint_ != this)
        return Fail(UsbError::InvalidParameter);
    // Moving the state out and clearing endpoint_ makes a second finish fail the endpoint check
    // with UsbError::InvalidParameter.
    std::shared_ptr<UsbTransferState> state = std::move(transfer.state_);
    const uint32_t submitError = transfer.submitError_;
    transfer.endpoint_ = nullptr;
    transfer.submitError_ = 0;
    if (state == nullptr)
        return Fail(submitError);
    if (!state->IsCompleted()) {
        // Cancels, then waits, so the buffer is free when this returns. The transfer may still end
        // with its own result if it finished before the cancel took effect.
        link_->Cancel(*state);
        state->Wait();
    }
    length = state->GetTransferred();
    const uint32_t error = state->GetError();
    lastError_.store(error);
    return error == UsbError::Success;
}

bool UsbEndpoint::XferData(uint8_t* buffer, size_t& length)
{
    const size_t requested = length;
    length = 0;
    UsbTransfer transfer = BeginDataXfer(buffer, requested);
    if (!transfer.IsSubmitted()) {
        transfer.endpoint_ = nullptr;
        return false; // the begin set the last error
    }
    std::shared_ptr<UsbTransferState> state = std::move(transfer.state_);
    transfer.endpoint_ = nullptr;
    // Waits for the endpoint's time-out, which is read once at this point.
    const bool inTime = state->WaitFor(timeOut_.load());
    if (!inTime) {
        link_->Cancel(*state);
        state->Wait();
    }
    uint32_t error = state->GetError();
    // Only an abort that follows the time-out becomes UsbError::Timeout; a transfer that finished
    // during the cancel keeps its own result.
    if (!inTime && error == UsbError::OperationAborted)
        error = UsbError::Timeout; // cancelled by the time-out, not by an abort
    lastError_.store(error);
    if (error != UsbError::Success)
        return false;
    length = state->GetTransferred();
    return true;
}

void UsbEndpoint::InterruptWaits()
{
    link_->InterruptWaits([this](const UsbTransferState& state) { return state.GetOwner() == this; });
}

bool UsbEndpoint::Abort()
{
    // Read before the cancel, and the cancel and wait still happen when the device is gone.
    const bool usable = link_->IsUsable();
    // Also on a removed device: its transfers are ending, and the caller may
    // reuse their buffers once this returns.
    link_->CancelAndWait([this](const UsbTransferState& state) { return state.GetOwner() == this; });
    if (!usable)
        return Fail(UsbError::DeviceNotConnected);
    return true;
}

bool UsbEndpoint::Reset()
{
    if (!Abort())
        return false;
    // The halt is cleared only after every pending transfer of this endpoint has ended.
    const uint32_t error = link_->ClearHalt(descriptor_.address);
    if (error != UsbError::Success)
        return Fail(error);
    return true;
}

} // namespace CVynUSB3::Platform
