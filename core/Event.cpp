#include "core/Event.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"
#include "core/WaitHandleSet.h"

#include <atomic>

namespace CVynUSB3 {

struct Event::Core {
    static constexpr size_t kRaised = 0;
    static constexpr size_t kQuit = 1;

    Mutex lock{LockRank::EventLock}; // the event lock: the callbacks and each dispatch
    WaitHandleSet signals{2};
    std::atomic<bool> disabled{true};
};

namespace {

constexpr uint32_t kDisableJoinMs = 5000;

} // namespace

Event::Event(const String& name)
    : core_(GuardAllocation([] { return std::make_shared<Core>(); })),
      name_(name),
      dispatcher_(FunctionRunnable([event = this, core = core_] { DispatchLoop(event, core); }),
                  kThreadPriorityLowest, name)
{
}

Event::~Event()
{
    try {
        Detach();
    } catch (...) {
        // Nothing sensible is left to do with a failure while going away.
    }
}

void Event::DispatchLoop(Event* event, const std::shared_ptr<Core>& core)
{
    for (;;) {
        size_t index = Core::kQuit;
        try {
            if (!core->signals.WaitAny(index, kInfiniteWait))
                return;
        } catch (...) {
            return;
        }
        if (index != Core::kRaised || DispatchAbandoned())
            return;
        try {
            Lock lock(core->lock);
            // Checked under the lock: once the owner has let this thread go
            // and taken the lock, the event may be gone.
            if (DispatchAbandoned())
                return;
            if (!core->disabled.load(std::memory_order_acquire))
                event->Invoke();
        } catch (...) {
            // A subscriber's failure ends only its own dispatch.
        }
        // After a callback nothing of the event is touched before this check:
        // the callback may have destroyed it.
        if (DispatchAbandoned())
            return;
    }
}

void Event::Raise() noexcept
{
    if (!HasCallback())
        return;
    core_->signals.Set(Core::kRaised);
}

void Event::Enable()
{
    Lock control(control_);
    if (!core_->disabled.load(std::memory_order_acquire))
        return;
    core_->signals.ResetAll();
    core_->disabled.store(false, std::memory_order_release);
    try {
        dispatcher_.Start();
    } catch (...) {
        // Still disabled, so that the owner can enable it again.
        core_->disabled.store(true, std::memory_order_release);
        throw;
    }
}

void Event::Disable()
{
    Lock control(control_);
    if (core_->disabled.exchange(true, std::memory_order_acq_rel))
        return;
    core_->signals.Set(Core::kQuit);
    // Also answers at once when a callback disables its own event.
    if (!dispatcher_.Join(kDisableJoinMs))
        dispatcher_.Terminate();
    core_->signals.ResetAll();
}

void Event::Detach()
{
    Disable();
    SetHandler(nullptr);
    SetContextHandler(nullptr);
}

void Event::Invoke()
{
    std::shared_ptr<const Handler> handler;
    ContextHandler contextHandler;
    void* context;
    {
        Lock lock(core_->lock);
        handler = handler_;
        contextHandler = contextHandler_;
        context = context_;
    }
    if (handler != nullptr && *handler)
        (*handler)();
    if (contextHandler == nullptr || DispatchAbandoned())
        return;
    contextHandler(context);
}

void Event::SetHandler(Handler handler)
{
    std::shared_ptr<const Handler> stored;
    if (handler)
        stored = GuardAllocation([&] { return std::make_shared<const Handler>(std::move(handler)); });
    Lock lock(core_->lock);
    handler_.swap(stored);
    NoteCallbackLocked(kPlainCallback, handler_ != nullptr);
    // The old handler is destroyed after the lock is released (locals go in
    // reverse order), in case what it carries reaches back into this event.
}

void Event::SetContextHandler(ContextHandler handler)
{
    Lock lock(core_->lock);
    contextHandler_ = handler;
    NoteCallbackLocked(kContextCallback, handler != nullptr);
}

void Event::NoteCallbackLocked(CallbackSlot slot, bool set) noexcept
{
    if (set)
        callbacks_.fetch_or(slot, std::memory_order_release);
    else
        callbacks_.fetch_and(~static_cast<uint32_t>(slot), std::memory_order_release);
}

void Event::SetContext(void* context)
{
    Lock lock(core_->lock);
    context_ = context;
}

Mutex& Event::EventLock() const noexcept
{
    return core_->lock;
}

bool Event::IsEnabled() const noexcept
{
    return !core_->disabled.load(std::memory_order_acquire);
}

} // namespace CVynUSB3
