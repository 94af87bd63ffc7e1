/*
 * Delivers hotplug events on one dedicated thread. Post queues an event, Run hands each queued
 * event in order to every subscriber that existed when it was posted, and Flush waits until every
 * event posted so far has been delivered. HotplugCore is shared by the notifier, its thread and
 * every subscription, so a subscription can still remove its handler after the notifier is gone.
 * The posted_ and delivered_ counters give each event a sequence number that subscribers and Flush
 * compare against.
 */
#include "platform/usb/UsbHotplugNotifier.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace CVynUSB3::Platform {

namespace Detail {

class HotplugCore {
public:
    uint64_t Add(UsbHotplugHandler handler)
    {
        std::lock_guard lock(mutex_);
        const uint64_t id = ++lastId_;
        // Ids start at 1, so a runningId_ of 0 means no handler is running. A firstSequence of
        // posted_ + 1 skips every event already posted, even one not yet delivered: subscribing
        // after three posts gives 4.
        handlers_.emplace(id, Subscriber{std::make_shared<UsbHotplugHandler>(std::move(handler)), posted_ + 1});
        return id;
    }

    void Remove(uint64_t id)
    {
        std::unique_lock lock(mutex_);
        handlers_.erase(id);
        // From another thread this waits until the handler is not running, so once Remove returns
        // the handler is neither running nor called again. On the notifier thread the running
        // handler is the caller itself, so waiting would never end.
        if (std::this_thread::get_id() != threadId_)
            changed_.wait(lock, [&] { return runningId_ != id; });
    }

    void Post(UsbHotplugEvent event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        ++posted_;
        changed_.notify_all();
    }

    void Flush()
    {
        std::unique_lock lock(mutex_);
        // A handler calling Flush would otherwise wait for its own delivery.
        if (std::this_thread::get_id() == threadId_)
            return;
        const uint64_t target = posted_;
        changed_.wait(lock, [&] { return delivered_ >= target; });
    }

    void Stop()
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }

    bool IsNotifierThread() const
    {
        std::lock_guard lock(mutex_);
        return std::this_thread::get_id() == threadId_;
    }

    void Run(const std::string& threadName)
    {
        // Linux thread names hold at most 15 characters.
        pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
        std::unique_lock lock(mutex_);
        // Published before anything is delivered, so WaitForThreadStart, Remove and Flush can tell
        // the notifier thread apart.
        threadId_ = std::this_thread::get_id();
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !events_.empty(); });
            // Events still queued at Stop are delivered before the thread ends.
            if (events_.empty())
                break; // stopping with nothing left to deliver
            UsbHotplugEvent event = std::move(events_.front());
            events_.pop_front();
            const uint64_t sequence = delivered_ + 1;
            // A copy, so handlers may subscribe or cancel during delivery; each shared handler
            // stays alive while it runs, even if it is removed.
            std::vector<std::pair<uint64_t, Subscriber>> handlers(handlers_.begin(), handlers_.end());
            for (auto& [id, subscriber] : handlers) {
                if (handlers_.count(id) == 0 || subscriber.firstSequence > sequence)
                    continue; // removed by an earlier handler, or subscribed after the change
                runningId_ = id;
                // Handlers run without the lock, so they may call Post, Subscribe or Cancel.
                lock.unlock();
                try {
                    (*subscriber.handler)(event);
                } catch (...) {
                    // A handler's failure must not end the notifications of others.
                }
                lock.lock();
                runningId_ = 0;
                changed_.notify_all();
            }
            // Counted only after every handler has had the event, which is what Flush waits for.
            ++delivered_;
            changed_.notify_all();
        }
    }

    void WaitForThreadStart()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return threadId_ != std::thread::id(); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UsbHotplugEvent> events_;
    struct Subscriber {
        std::shared_ptr<UsbHotplugHandler> handler;
        uint64_t firstSequence; // hears only events posted after it subscribed
    };
    std::map<uint64_t, Subscriber> handlers_;
    uint64_t lastId_ = 0;
    uint64_t runningId_ = 0;
    uint64_t posted_ = 0;
    uint64_t delivered_ = 0;
    bool stopping_ = false;
    std::thread::id threadId_;
};

} // namespace Detail

UsbHotplugSubscription::UsbHotplugSubscription(UsbHotplugSubscription&& other) noexcept
    : core_(std::move(other.core_)), id_(std::exchange(other.id_, 0))
{
}

UsbHotplugSubscription& UsbHotplugSubscription::operator=(UsbHotplugSubscription&& other) noexcept
{
    if (this != &other) {
        // Drops its own subscription first, so assigning over one ends it.
        Cancel();
        core_ = std::move(other.core_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void UsbHotplugSubscription::Cancel() noexcept
{
    if (core_ == nullptr)
        return;
    core_->Remove(id_);
    core_.reset();
    id_ = 0;
}

UsbHotplugNotifier::UsbHotplugNotifier(const std::string& threadName)
    : core_(std::make_shared<Detail::HotplugCore>())
{
    // The thread holds its own owner of the core, so a detached thread still finds it.
    thread_ = std::thread([core = core_, threadName] { core->Run(threadName); });
    core_->WaitForThreadStart();
}

UsbHotplugNotifier::~UsbHotplugNotifier()
{
    core_->Stop();
    if (thread_.joinable()) {
        // A thread cannot join itself, so in that case the thread is detached instead.
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach(); // destroyed by its own handler: the thread holds the core
        else
            thread_.join();
    }
}

UsbHotplugSubscription UsbHotplugNotifier::Subscribe(UsbHotplugHandler handler)
{
    const uint64_t id = core_->Add(std::move(handler));
    return UsbHotplugSubscription(core_, id);
}

void UsbHotplugNotifier::Post(UsbHotplugEvent event)
{
    core_->Post(std::move(event));
}

void UsbHotplugNotifier::Flush()
{
    core_->Flush();
}

bool UsbHotplugNotifier::IsNotifierThread() const noexcept
{
    return core_->IsNotifierThread();
}

} // namespace CVynUSB3::Platform
