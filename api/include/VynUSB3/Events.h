#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace VynUSB3 {

// The data of an event that carries none.
struct EventArgs {};

// Identifies one added handler; 0 is never handed out.
using EventToken = uint64_t;

// Where a host adds and removes the handlers of one event. Handlers are
// called with the object that raised the event and the event's data, on the
// thread the event names (a device or frame event: its own dispatcher
// thread, one call at a time). Adding and removing never wait for a raise:
// a raise calls the handlers that were added when it started, and none of
// them once the object is disposed.
template <class Sender, class Args = const EventArgs>
class EventHandlers {
public:
    using Handler = std::function<void(Sender& sender, Args& args)>;

    EventHandlers() = default;
    EventHandlers(const EventHandlers&) = delete;
    EventHandlers& operator=(const EventHandlers&) = delete;

    // An empty handler is not added and gets the token 0.
    EventToken Add(Handler handler)
    {
        if (!handler)
            return 0;
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(list_ != nullptr ? *list_ : List{});
        const EventToken token = ++lastToken_;
        next->push_back({token, std::make_shared<const Handler>(std::move(handler))});
        list_ = std::move(next);
        if (watcher_)
            watcher_(true);
        return token;
    }

    // A token that is unknown (or already removed) is ignored.
    void Remove(EventToken token)
    {
        std::lock_guard lock(mutex_);
        if (list_ == nullptr)
            return;
        auto next = std::make_shared<List>();
        for (const Entry& entry : *list_) {
            if (entry.token != token)
                next->push_back(entry);
        }
        list_ = std::move(next);
        if (watcher_)
            watcher_(!list_->empty());
    }

protected:
    ~EventHandlers() = default;

    // Calls each handler of the list as it is now; after Close, none. An
    // error a handler raises reaches the caller (the dispatchers swallow it).
    void RaiseHandlers(Sender& sender, Args& args)
    {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = list_;
        }
        if (snapshot == nullptr)
            return;
        for (const Entry& entry : *snapshot) {
            if (closed_.load())
                return;
            (*entry.handler)(sender, args);
        }
    }

    void CloseHandlers() noexcept { closed_.store(true); }

    // `watcher` is told at once, and after every change, whether any handler
    // is added; under the list's lock, so it must not wait. Null: none.
    void WatchHandlersOf(std::function<void(bool any)> watcher)
    {
        std::lock_guard lock(mutex_);
        watcher_ = std::move(watcher);
        if (watcher_)
            watcher_(list_ != nullptr && !list_->empty());
    }

private:
    struct Entry {
        EventToken token;
        std::shared_ptr<const Handler> handler;
    };
    using List = std::vector<Entry>;

    std::mutex mutex_;
    std::shared_ptr<const List> list_;
    EventToken lastToken_ = 0;
    std::atomic<bool> closed_{false};
    std::function<void(bool)> watcher_;
};

// An event as its owner holds it: the host's side plus raising and closing.
template <class Sender, class Args = const EventArgs>
class Event final : public EventHandlers<Sender, Args> {
public:
    void Raise(Sender& sender, Args& args) { this->RaiseHandlers(sender, args); }
    // No handler is called any more, not even by a raise under way.
    void Close() noexcept { this->CloseHandlers(); }
    // For the owner that raises it only while a host follows it.
    void WatchHandlers(std::function<void(bool any)> watcher) { this->WatchHandlersOf(std::move(watcher)); }
};

} // namespace VynUSB3
