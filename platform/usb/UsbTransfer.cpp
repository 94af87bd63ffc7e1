/*
 * Moves and destroys transfer contexts; each path that drops a context goes through Discard, which
 * cancels an uncompleted transfer and waits for it before releasing the state.
 */
#include "platform/usb/UsbTransfer.h"

#include "platform/usb/UsbPortLink.h"
#include "platform/usb/UsbTransferState.h"

#include <utility>

namespace CVynUSB3::Platform {

UsbTransfer::UsbTransfer(UsbTransfer&& other) noexcept
    : endpoint_(std::exchange(other.endpoint_, nullptr)), state_(std::move(other.state_)),
      submitError_(std::exchange(other.submitError_, 0))
{
}

UsbTransfer& UsbTransfer::operator=(UsbTransfer&& other) noexcept
{
    if (this != &other) {
        // The overwritten context is finished off first, so its transfer cannot outlive it.
        Discard();
        endpoint_ = std::exchange(other.endpoint_, nullptr);
        state_ = std::move(other.state_);
        submitError_ = std::exchange(other.submitError_, 0);
    }
    return *this;
}

UsbTransfer::~UsbTransfer()
{
    Discard();
}

void UsbTransfer::Discard() noexcept
{
    // A failed submit has no state, so only a real pending transfer is cancelled.
    if (state_ != nullptr && !state_->IsCompleted()) {
        state_->GetLink().Cancel(*state_);
        state_->Wait();
    }
    state_.reset();
    endpoint_ = nullptr;
    submitError_ = 0;
}

} // namespace CVynUSB3::Platform
