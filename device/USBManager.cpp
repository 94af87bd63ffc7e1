/*
 * Runs its own thread that subscribes to the backend's hot-plug notifications, queues each one as
 * a message and, for arrivals and removals, runs the installed callback on that thread. The
 * constructor starts the thread and blocks on ready_ until Run has tried to subscribe. The queue,
 * the counters, the callback and the flags are all shared under mutex_, and every change is
 * announced on changed_. Flush compares handled_ with posted_, clearing a callback waits on
 * callbackRunning_, and the destructor sets quitting_.
 */
#include "device/USBManager.h"

#include "core/Exception.h"
#include "core/Runnable.h"
#include "platform/usb/UsbBackend.h"

#include <thread>
#include <utility>

namespace CVynUSB3 {

USBManager::USBManager(std::shared_ptr<Platform::UsbBackend> backend)
    : backend_(std::move(backend)),
      thread_(Delegate<USBManager>(this, &USBManager::Run), kThreadPriorityNormal, L"Unnamed")
{
    thread_.Start();
    // Run sets ready_ on its failure path as well as after subscribing, so this wait ends either
    // way.
    ready_.Wait(kInfiniteWait);
    bool failed;
    {
        std::lock_guard lock(mutex_);
        failed = setUpFailed_;
    }
    if (failed) {
        // The thread reads this object's members, so it must have ended before the constructor
        // throws and the object goes.
        thread_.Join(kInfiniteWait);
        throw Exception(L"USBManager::CreateWindow failed");
    }
}

USBManager::~USBManager()
{
    try {
        {
            std::lock_guard lock(mutex_);
            quitting_ = true;
            changed_.notify_all();
        }
        thread_.Join(kInfiniteWait);
    } catch (...) {
        // The thread's destructor asks it to stop and lets it go.
    }
}

void USBManager::SetCallback(std::function<void()> callback)
{
    std::function<void()> old;
    std::unique_lock lock(mutex_);
    // On the manager's own thread this would wait for its own running callback and never wake.
    if (!callback && threadId_ != std::this_thread::get_id())
        changed_.wait(lock, [&] { return !callbackRunning_; });
    old = std::exchange(callback_, std::move(callback));
    changed_.notify_all();
    lock.unlock();
    // The old callback goes outside the lock, in case it holds something
    // whose destruction reaches back here.
}

void USBManager::Post(Message message)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(message);
    ++posted_;
    changed_.notify_all();
}

void USBManager::Flush()
{
    std::unique_lock lock(mutex_);
    if (threadId_ == std::this_thread::get_id())
        return;
    const uint64_t target = posted_;
    // Example: with posted_ at 5 and handled_ at 3, this waits for two more messages. ended_ and
    // an empty callback also release it, because the queue would never drain then.
    changed_.wait(lock, [&] { return handled_ >= target || ended_ || !callback_; });
}

bool USBManager::IsManagerThread() const
{
    std::lock_guard lock(mutex_);
    return threadId_ == std::this_thread::get_id();
}

void USBManager::Run()
{
    {
        std::lock_guard lock(mutex_);
        threadId_ = std::this_thread::get_id();
    }
    Platform::UsbHotplugSubscription subscription;
    try {
        // Notifications only queue here: they are acted on by this thread,
        // in the order they came.
        subscription = backend_->SubscribeHotplug([this](const Platform::UsbHotplugEvent& event) {
            Post(event.kind == Platform::UsbHotplugEvent::Kind::Arrived ? Message::DeviceArrival
                                                                        : Message::DeviceRemoveComplete);
        });
    } catch (...) {
        std::lock_guard lock(mutex_);
        setUpFailed_ = true;
        ended_ = true;
        changed_.notify_all();
        ready_.Set();
        return;
    }
    ready_.Set();

    std::unique_lock lock(mutex_);
    for (;;) {
        // While no callback is installed, messages stay queued. quitting_ is tested first, so any
        // messages still queued are dropped.
        changed_.wait(lock, [&] { return quitting_ || (callback_ && !queue_.empty()); });
        if (quitting_)
            break;
        const Message message = queue_.front();
        queue_.pop_front();
        // The lock is released during Handle so that Post, SetCallback and Flush can run while the
        // callback does.
        lock.unlock();
        Handle(message);
        lock.lock();
        // handled_ is counted only after Handle returns, so Flush returns after the callback for
        // its messages has finished.
        ++handled_;
        changed_.notify_all();
    }
    ended_ = true;
    changed_.notify_all();
    lock.unlock();
    // This runs outside the lock because the notification handler takes mutex_ through Post.
    subscription.Cancel();
}

void USBManager::Handle(Message message)
{
    if (message != Message::DeviceArrival && message != Message::DeviceRemoveComplete)
        return;
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        if (!callback_)
            return;
        // The callback runs on a copy, outside the lock. callbackRunning_ lets a caller that
        // clears callback_ wait for this run to end.
        callback = callback_;
        callbackRunning_ = true;
    }
    try {
        callback();
    } catch (...) {
        // A failed refresh ends this notification only; the loop goes on.
    }
    std::lock_guard lock(mutex_);
    callbackRunning_ = false;
    changed_.notify_all();
}

} // namespace CVynUSB3
