#include "platform/usb/UsbTransferState.h"

#include "platform/usb/UsbPortLink.h"

namespace CVynUSB3::Platform {

UsbTransferState::UsbTransferState(const UsbEndpointDescriptor& endpoint, uint8_t* buffer, size_t length,
                                   const UsbEndpoint* owner, std::shared_ptr<UsbPortLink> link) noexcept
    : UsbTransferRequest(endpoint, buffer, length), owner_(owner), link_(std::move(link))
{
}

void UsbTransferState::Complete(uint32_t error, size_t transferred) noexcept
{
    CompleteQuietly(error, transferred);
    WakeWaiters();
}

void UsbTransferState::CompleteQuietly(uint32_t error, size_t transferred) noexcept
{
    {
        std::lock_guard lock(mutex_);
        if (done_)
            return; // a backend that completes twice changes nothing
        done_ = true;
        error_ = error;
        transferred_ = transferred;
    }
    link_->OnCompleted(*this);
}

void UsbTransferState::WakeWaiters() noexcept
{
    // After the lock: a woken waiter must not run straight into it. The
    // backend holds the request until this returns.
    completed_.Wake();
}

bool UsbTransferState::WaitFor(uint32_t timeoutMs)
{
    // A time-out of 0 only looks: it never sleeps.
    const Deadline deadline(timeoutMs == UsbNoTimeLimit ? kInfiniteWaitMs : timeoutMs);
    std::unique_lock lock(mutex_);
    completed_.Await(lock, deadline, [&] { return done_ || interrupted_; });
    return done_;
}

void UsbTransferState::Wait()
{
    std::unique_lock lock(mutex_);
    completed_.Await(lock, Deadline(kInfiniteWaitMs), [&] { return done_; });
}

void UsbTransferState::Interrupt() noexcept
{
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    completed_.Wake();
}

bool UsbTransferState::IsCompleted() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

uint32_t UsbTransferState::GetError() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

size_t UsbTransferState::GetTransferred() const
{
    std::lock_guard lock(mutex_);
    return transferred_;
}

} // namespace CVynUSB3::Platform
