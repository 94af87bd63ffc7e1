#include "platform/os/Waitable.h"

#include "platform/os/Clock.h"
#include "platform/os/WakeWord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

namespace CVynUSB3::Platform {

// One waiting thread, one per thread for its whole life (thread-local, so
// that waiting allocates nothing). The thread reads its word before it scans
// the objects, and an object wakes the word after the change it made under
// its lock, so a wake between the scan and the sleep is never lost. A waker
// that found the waiter under an object's lock wakes it after that lock,
// possibly once the thread has left that wait (a wake that reaches its next
// wait only makes it look again); the thread's end waits for such wakers.
struct Waitable::Waiter {
    Waiter() = default;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter()
    {
        // Only at the thread's end, and only for a waker between its
        // object's lock and its notification.
        while (notifying.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }

    WakeWord word;
    std::atomic<uint32_t> notifying{0};
    // A waiter of one wait only (on the stack): notified under the object's
    // lock, which keeps it registered until then.
    bool notifyUnderLock = false;
};

// The entry of one waiter in one object's list; lives on the waiter's stack
// and is unlinked, under the object's lock, before the wait returns.
struct Waitable::Link {
    Waiter* waiter = nullptr;
    Link* previous = nullptr;
    Link* next = nullptr;
};

// The waiters whose wakes an object counted under its lock, notified when
// this goes, after that lock: a woken thread then does not run straight
// into the lock (often preempting the waker that still holds it) and sleep
// again. Past its room the rest are notified at once, under the lock.
class Waitable::PendingWakes {
public:
    PendingWakes() noexcept = default;
    PendingWakes(const PendingWakes&) = delete;
    PendingWakes& operator=(const PendingWakes&) = delete;
    ~PendingWakes()
    {
        for (size_t i = 0; i < count_; ++i) {
            waiters_[i]->word.Wake();
            waiters_[i]->notifying.fetch_sub(1, std::memory_order_release); // the last touch
        }
    }

    // With the object's lock held, so that the waiter is still registered.
    void Add(Waiter& waiter) noexcept
    {
        if (waiter.notifyUnderLock || count_ == waiters_.size()) {
            waiter.word.Wake();
            return;
        }
        waiter.notifying.fetch_add(1, std::memory_order_relaxed);
        waiters_[count_++] = &waiter;
    }

private:
    std::array<Waiter*, 4> waiters_{};
    size_t count_ = 0;
};

void Waitable::WakeWaitersLocked(PendingWakes& wakes) noexcept
{
    for (Link* link = waiters_; link != nullptr; link = link->next)
        wakes.Add(*link->waiter);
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

    // The thread's own waiter; a wait after it is gone (from a static
    // object's destructor, at the end of the main thread) uses one of its
    // own. The mark is trivially destructible, so it is never destroyed.
    thread_local bool threadWaiterGone = false;
    struct ThreadWaiter {
        ~ThreadWaiter() { threadWaiterGone = true; }
        Waitable::Waiter waiter;
    };
    std::optional<Waitable::Waiter> lateWaiter;
    Waitable::Waiter* chosen;
    if (threadWaiterGone) {
        lateWaiter.emplace();
        lateWaiter->notifyUnderLock = true;
        chosen = &*lateWaiter;
    } else {
        thread_local ThreadWaiter threadWaiter;
        chosen = &threadWaiter.waiter;
    }
    Waitable::Waiter& waiter = *chosen;

    const Deadline deadline(ms);
    std::array<Waitable::Link, kMaxWaitObjects> links;
    for (size_t i = 0; i < objects.size(); ++i) {
        links[i].waiter = &waiter;
        objects[i]->Register(links[i]);
    }

    for (;;) {
        const uint32_t seen = waiter.word.Current();
        result = scan();
        if (result.status == WaitStatus::Signalled)
            break;
        if (!waiter.word.Sleep(seen, deadline)) {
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
    PendingWakes wakes; // notifies after the lock is released
    std::lock_guard guard(lock_);
    set_ = true;
    WakeWaitersLocked(wakes);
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
    PendingWakes wakes; // notifies after the lock is released
    std::lock_guard guard(lock_);
    if (count_ >= maximum_)
        return false;
    ++count_;
    WakeWaitersLocked(wakes);
    return true;
}

void CountingSemaphore::SetCount(uint32_t count) noexcept
{
    PendingWakes wakes; // notifies after the lock is released
    std::lock_guard guard(lock_);
    count_ = std::min(count, maximum_);
    if (count_ > 0)
        WakeWaitersLocked(wakes);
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
