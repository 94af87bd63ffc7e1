#pragma once

#include "core/IEvent.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "core/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// A named event with a dispatcher thread of its own (named after the event,
// lowest priority). Raise only sets a signal: it never calls a callback,
// never blocks on a subscriber and never allocates. Raises that arrive while
// a dispatch is pending collapse into one call; raises while disabled or
// while no callback is set (see HasCallback) are lost, so that an event
// nobody follows never wakes its dispatcher. A failure inside a callback is
// swallowed by the dispatcher.
//
// Derived events override Invoke to call their typed callbacks before the
// base ones, and call Detach at the start of their destructor so that the
// dispatcher has stopped before their own members go. A callback may destroy
// its own event; an override of Invoke must therefore return without
// touching the event when DispatchAbandoned() after any callback.
//
// What teardown waits for, called on any thread but the dispatcher:
// - Disable waits up to 5000 ms for a running callback to return. When it
//   does not, the dispatcher is let go (asked to stop and left to end by
//   itself once the callback returns) and Disable returns; no new callback
//   starts.
// - Detach, and so destruction, disables, then clears the callbacks, which
//   waits without limit for a callback still running after a let-go: the
//   callback must never run, nor its event be touched, after teardown.
// - SetHandler and the other setters wait, without limit, for a running
//   callback to return.
// On the dispatcher thread itself (from inside a callback) none of them
// waits. A host that tears an event down on a thread that its callback waits
// for (typically the UI thread) deadlocks: 5000 ms in Disable, then for ever.
// docs/events.md says what a host does instead.
class Event : public virtual IEvent {
public:
    explicit Event(const String& name);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();

    // Stops delivery and clears both callbacks; the context stays. Returns
    // only once no callback runs (see above).
    virtual void Detach();
    virtual void Raise() noexcept;
    // Starts the dispatcher; pending raises are dropped first.
    virtual void Enable();
    // Stops the dispatcher: it is given 5000 ms to finish a callback, then
    // asked to stop and let go (it ends by itself once the callback returns,
    // and then calls nothing more).
    virtual void Disable();
    // Calls the plain callback, then the context callback with the context.
    virtual void Invoke();

    void SetHandler(Handler handler) override;
    void SetContextHandler(ContextHandler handler) override;
    void SetContext(void* context) override;

    const String& GetName() const noexcept { return name_; }
    bool IsEnabled() const noexcept;
    // Some callback, of this event or of a derived one, is set (the plain
    // one only while wanted).
    bool HasCallback() const noexcept
    {
        const uint32_t callbacks = callbacks_.load(std::memory_order_acquire);
        return (callbacks & ~uint32_t{kPlainCallback}) != 0 ||
               (callbacks != 0 && handlerWanted_.load(std::memory_order_acquire));
    }
    // While not wanted, the plain handler stays set but raises that only it
    // would follow are lost: an owner whose handler only forwards the event
    // says whether anyone follows it there. Wanted from construction on;
    // never waits.
    void SetHandlerWanted(bool wanted) noexcept { handlerWanted_.store(wanted, std::memory_order_release); }
    bool IsHandlerWanted() const noexcept { return handlerWanted_.load(std::memory_order_acquire); }

protected:
    // The callback slots, one bit each, that HasCallback looks at: the plain
    // and context ones here, an owner's (source, device) and a datum's
    // (frame, status) in derived events.
    enum CallbackSlot : uint32_t { kPlainCallback = 1, kContextCallback = 2, kOwnerCallback = 4, kDataCallback = 8 };
    // Records whether a slot holds a callback; call with the event lock held.
    void NoteCallbackLocked(CallbackSlot slot, bool set) noexcept;
    bool HasCallbackIn(CallbackSlot slot) const noexcept
    {
        return (callbacks_.load(std::memory_order_acquire) & slot) != 0;
    }

    // True on a dispatcher thread that its event has let go (the event may
    // be gone): the dispatch must not touch the event any more.
    static bool DispatchAbandoned() noexcept { return Thread::CurrentStopRequested(); }
    // The event lock, for the fields of derived events: held by the
    // dispatcher for each whole dispatch.
    Mutex& EventLock() const noexcept;

private:
    struct Core;
    static void DispatchLoop(Event* event, const std::shared_ptr<Core>& core);

    std::shared_ptr<const Handler> handler_;
    std::atomic<uint32_t> callbacks_{0};
    std::atomic<bool> handlerWanted_{true};
    ContextHandler contextHandler_ = nullptr;
    void* context_ = nullptr;
    // The event lock, the signals and the disabled mark; shared with the
    // dispatcher so that one let go never reaches into a destroyed event.
    std::shared_ptr<Core> core_;
    String name_;
    Mutex control_; // serialises Enable, Disable and Detach
    Thread dispatcher_;
};

} // namespace CVynUSB3
