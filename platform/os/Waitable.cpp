#include "platform/os/Waitable.h"

#include "platform/os/Clock.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace CVynUSB3::Platform {

// One waiting thread. Objects bump the wake count under the waiter's mutex,
// so a wake between the waiter's scan and its sleep is never lost.
struct Waitable::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t wakeCount = 0;
};

// The entry of one waiter in one object's list; lives on the waiter's stack
// and is unlinked, under the object's lock, before the wait returns.
struct Waitable::Link {
    Waiter* waiter = nullptr;
    Link* previous = nullptr;
    Link* next = nullptr;
};

void Waitable::WakeWaitersLocked() noexcept
{
    for (Link* link = waiters_; link != nullptr; link = link->next) {
        {
            std::lock_guard guard(link->waiter->mutex);
            ++link->waiter->wakeCount;
        }
        // The waiter cannot leave before unlinking itself under lock_, which
        // this thread holds, so it is still there to be notified.
        link->waiter->wake.notify_one();
    }
}

bool Waitable::TryTake() noexcept
{
    std::lock_guard guard(lock_);
    return TryTakeLocked();
}

void Waitable::Register(Link& link) noexcept
{
    std::lock_guard guard(lock_);
    link.previous = nullptr;
    link.next = waiters_;
    if (waiters_ != nullptr)
        waiters_->previous = &link;
    waiters_ = &link;
}

void Waitable::Unregister(Link& link) noexcept
{
    std::lock_guard guard(lock_);
    if (link.previous != nullptr)
        link.previous->next = link.next;
    else
        waiters_ = link.next;
    if (link.next != nullptr)
        link.next->previous = link.previous;
}

WaitStatus Waitable::Wait(uint32_t ms, int& error)
{
    Waitable* const self = this;
    const WaitAnyResult result = WaitAny(std::span<Waitable* const>(&self, 1), ms);
    error = result.error;
    return result.status;
}

WaitAnyResult WaitAny(std::span<Waitable* const> objects, uint32_t ms)
{
    if (objects.empty() || objects.size() > kMaxWaitObjects ||
        std::find(objects.begin(), objects.end(), nullptr) != objects.end())
        return {WaitStatus::Failed, 0, EINVAL};

    const auto scan = [&]() -> WaitAnyResult {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->TryTake())
                return {WaitStatus::Signalled, i, 0};
        return {WaitStatus::TimedOut, 0, 0};
    };

    WaitAnyResult result = scan();
    if (result.status == WaitStatus::Signalled || ms == 0)
        return result;

    const Deadline deadline(ms);
    Waitable::Waiter waiter;
    std::array<Waitable::Link, kMaxWaitObjects> links;
    for (size_t i = 0; i < objects.size(); ++i) {
        links[i].waiter = &waiter;
        objects[i]->Register(links[i]);
    }

    for (;;) {
        uint64_t seen;
        {
            std::lock_guard guard(waiter.mutex);
            seen = waiter.wakeCount;
        }
        result = scan();
        if (result.status == WaitStatus::Signalled)
            break;
        std::unique_lock guard(waiter.mutex);
        const auto woken = [&] { return waiter.wakeCount != seen; };
        if (deadline.IsInfinite()) {
            waiter.wake.wait(guard, woken);
        } else if (!waiter.wake.wait_until(guard, deadline.TimePoint(), woken)) {
            guard.unlock();
            // A last look, so an object set at the very end is not missed.
            result = scan();
            break;
        }
    }

    for (size_t i = 0; i < objects.size(); ++i)
        objects[i]->Unregister(links[i]);
    return result;
}

void WaitableEvent::Set() noexcept
{
    std::lock_guard guard(lock_);
    set_ = true;
    WakeWaitersLocked();
}

void WaitableEvent::Reset() noexcept
{
    std::lock_guard guard(lock_);
    set_ = false;
}

bool WaitableEvent::IsSet() noexcept
{
    std::lock_guard guard(lock_);
    return set_;
}

bool WaitableEvent::TryTakeLocked() noexcept
{
    if (!set_)
        return false;
    if (autoReset_)
        set_ = false;
    return true;
}

bool CountingSemaphore::Release() noexcept
{
    std::lock_guard guard(lock_);
    if (count_ >= maximum_)
        return false;
    ++count_;
    WakeWaitersLocked();
    return true;
}

void CountingSemaphore::SetCount(uint32_t count) noexcept
{
    std::lock_guard guard(lock_);
    count_ = std::min(count, maximum_);
    if (count_ > 0)
        WakeWaitersLocked();
}

uint32_t CountingSemaphore::GetCount() noexcept
{
    std::lock_guard guard(lock_);
    return count_;
}

bool CountingSemaphore::TryTakeLocked() noexcept
{
    if (count_ == 0)
        return false;
    --count_;
    return true;
}

} // namespace CVynUSB3::Platform
