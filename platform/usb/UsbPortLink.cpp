/*
 * Tracks one backend connection and the transfers pending on it. Each call that touches the
 * connection holds a Use guard, which counts the caller in users_ under mutex_ unless a close has
 * begun, so Close can wait until no call is inside the connection and then use it alone. Submitted
 * transfers sit in an intrusive doubly linked list threaded through the states, each holding a
 * reference to itself while listed; OnCompleted or a failed submit unlinks them and wakes
 * changed_. Close cancels every listed transfer, waits for each and for the list to empty, and
 * only then destroys the connection.
 */
#include "platform/usb/UsbPortLink.h"

#include "platform/usb/UsbTransferState.h"

#include <vector>

namespace CVynUSB3::Platform {

// Holds the connection in use so that a close waits for the call to return.
class UsbPortLink::Use {
public:
    explicit Use(const UsbPortLink& link) : link_(link)
    {
        std::lock_guard lock(link_.mutex_);
        // Once closing_ is set no new user is counted, so a guard made during a close is empty.
        if (!link_.closing_ && link_.connection_ != nullptr) {
            connection_ = link_.connection_.get();
            ++link_.users_;
        }
    }
    ~Use()
    {
        if (connection_ == nullptr)
            return;
        std::lock_guard lock(link_.mutex_);
        // Only the last user to leave wakes changed_, on which Close waits for users_ to reach 0.
        if (--link_.users_ == 0)
            link_.changed_.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    explicit operator bool() const noexcept { return connection_ != nullptr; }
    UsbPortConnection* operator->() const noexcept { return connection_; }
    // A present connection may still report the device gone, so this is stricter than the bool
    // conversion.
    bool IsUsable() const noexcept { return connection_ != nullptr && !connection_->IsGone(); }

private:
    const UsbPortLink& link_;
    UsbPortConnection* connection_ = nullptr;
};

UsbPortLink::UsbPortLink(std::unique_ptr<UsbPortConnection> connection) : connection_(std::move(connection)) {}

UsbPortLink::~UsbPortLink()
{
    Close();
}

bool UsbPortLink::IsUsable() const
{
    Use use(*this);
    return use.IsUsable();
}

bool UsbPortLink::IsGone() const
{
    Use use(*this);
    // A closed link gives an empty guard, so it answers false: only a held connection that reports
    // removal is gone.
    return use && !use.IsUsable();
}

uint32_t UsbPortLink::Submit(const std::shared_ptr<UsbTransferState>& state, uint8_t altSetting)
{
    Use use(*this);
    if (!use.IsUsable())
        return UsbError::DeviceNotConnected;
    // Compared with the device's current setting, so a transfer on an endpoint of an earlier
    // setting is refused.
    if (use->GetAltSetting() != altSetting)
        return UsbError::GeneralFailure; // the endpoint belongs to another alternate setting
    {
        // Listed before the backend sees it, since the backend may complete it before Submit
        // returns and OnCompleted must then find it to unlink.
        std::lock_guard lock(mutex_);
        state->pendingSelf_ = state;
        state->pendingPrev_ = nullptr;
        state->pendingNext_ = pending_;
        if (pending_ != nullptr)
            pending_->pendingPrev_ = state.get();
        pending_ = state.get();
    }
    const uint32_t error = use->Submit(state);
    if (error != UsbError::Success) {
        // Declared before the lock, so the self reference taken out below is released only after
        // mutex_ is.
        std::shared_ptr<UsbTransferState> dropped; // released after the lock
        std::lock_guard lock(mutex_);
        dropped = RemovePendingLocked(*state);
        changed_.notify_all();
    }
    return error;
}

std::shared_ptr<UsbTransferState> UsbPortLink::RemovePendingLocked(UsbTransferState& state) noexcept
{
    // A state not in the list unlinks nothing, so a second completion, or one after a failed
    // submit, changes nothing.
    if (state.pendingSelf_ == nullptr)
        return nullptr;
    if (state.pendingPrev_ != nullptr)
        state.pendingPrev_->pendingNext_ = state.pendingNext_;
    else
        pending_ = state.pendingNext_;
    if (state.pendingNext_ != nullptr)
        state.pendingNext_->pendingPrev_ = state.pendingPrev_;
    state.pendingPrev_ = nullptr;
    state.pendingNext_ = nullptr;
    // Moving pendingSelf_ out marks the state unlisted and hands its reference to the caller.
    return std::move(state.pendingSelf_);
}

std::vector<std::shared_ptr<UsbTransferState>> UsbPortLink::SelectPendingLocked(
    const std::function<bool(const UsbTransferState&)>& which) const
{
    // Strong references keep the selected states alive while the caller cancels and waits without
    // the lock.
    std::vector<std::shared_ptr<UsbTransferState>> selected;
    for (UsbTransferState* state = pending_; state != nullptr; state = state->pendingNext_)
        if (which(*state))
            selected.push_back(state->pendingSelf_);
    return selected;
}

void UsbPortLink::Cancel(UsbTransferState& state)
{
    Use use(*this);
    if (use)
        use->Cancel(state);
    // Without a connection the close in progress cancels it.
}

void UsbPortLink::CancelAndWait(const std::function<bool(const UsbTransferState&)>& which)
{
    // Selection happens under the lock, cancels inside a guard and waits outside both, so
    // completions can take mutex_ to unlink and a concurrent Close is not kept waiting for users_
    // meanwhile.
    std::vector<std::shared_ptr<UsbTransferState>> selected;
    {
        std::lock_guard lock(mutex_);
        selected = SelectPendingLocked(which);
    }
    {
        Use use(*this);
        // With an empty guard the close in progress cancels them, and the waits below still end.
        if (use)
            for (const auto& state : selected)
                use->Cancel(*state);
    }
    for (const auto& state : selected)
        state->Wait();
}

void UsbPortLink::InterruptWaits(const std::function<bool(const UsbTransferState&)>& which)
{
    std::vector<std::shared_ptr<UsbTransferState>> selected;
    {
        std::lock_guard lock(mutex_);
        selected = SelectPendingLocked(which);
    }
    // Only WaitFor calls end; the transfers stay listed and pending.
    for (const auto& state : selected)
        state->Interrupt();
}

void UsbPortLink::OnCompleted(UsbTransferState& state) noexcept
{
    // Declared before the lock so the self reference, possibly the last, is dropped after mutex_
    // is released.
    std::shared_ptr<UsbTransferState> released; // dropped after the lock
    std::lock_guard lock(mutex_);
    released = RemovePendingLocked(state);
    // Wakes Close, which waits for the list to empty.
    changed_.notify_all();
}

uint8_t UsbPortLink::GetAltSetting(uint8_t fallback) const
{
    Use use(*this);
    // The fallback lets UsbPort keep its cached setting on a closed or unplugged device.
    return use.IsUsable() ? use->GetAltSetting() : fallback;
}

uint32_t UsbPortLink::SetAltSetting(uint8_t altSetting)
{
    // A removed device fails the call, but only after its transfers have ended.
    CancelAndWait([](const UsbTransferState&) { return true; });
    Use use(*this);
    return use.IsUsable() ? use->SetAltSetting(altSetting) : UsbError::DeviceNotConnected;
}

uint32_t UsbPortLink::ResetPort()
{
    // As with SetAltSetting, every transfer ends before the reset, even on a removed device.
    CancelAndWait([](const UsbTransferState&) { return true; });
    Use use(*this);
    return use.IsUsable() ? use->ResetPort() : UsbError::DeviceNotConnected;
}

uint32_t UsbPortLink::ClearHalt(uint8_t endpointAddress)
{
    Use use(*this);
    return use.IsUsable() ? use->ClearHalt(endpointAddress) : UsbError::DeviceNotConnected;
}

void UsbPortLink::Close()
{
    std::unique_lock lock(mutex_);
    // A later caller waits for the first close to finish, so every caller returns with the
    // connection released.
    if (closing_) {
        changed_.wait(lock, [&] { return closed_; });
        return;
    }
    closing_ = true;
    // After this no guard is held and none can be taken, so the connection is used here without
    // the lock.
    changed_.wait(lock, [&] { return users_ == 0; });
    // From here only this thread uses the connection.
    std::vector<std::shared_ptr<UsbTransferState>> pending =
        SelectPendingLocked([](const UsbTransferState&) { return true; });
    // Unlocked because each completion calls OnCompleted, which takes mutex_.
    lock.unlock();
    if (connection_ != nullptr)
        for (const auto& state : pending)
            connection_->Cancel(*state);
    for (const auto& state : pending)
        state->Wait();
    // Dropped unlocked, since for a state already unlinked this may be the last reference.
    pending.clear();
    lock.lock();
    // Wait returns once done_ is set, which CompleteQuietly does before calling OnCompleted, so
    // the list may not be empty yet.
    changed_.wait(lock, [&] { return pending_ == nullptr; });
    // Moved out under the lock and destroyed after it, so the backend's teardown runs with no lock
    // held.
    std::unique_ptr<UsbPortConnection> connection = std::move(connection_);
    closed_ = true;
    changed_.notify_all();
    lock.unlock();
    connection.reset();
}

} // namespace CVynUSB3::Platform
