#include "acquisition/FrameEvent.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"

#include <array>
#include <utility>

namespace CVynUSB3 {

FrameEvent::FrameEvent(const String& name, IVideoSource* source)
    : VideoSourceEvent(name, source), pendingCount_(0x7fffffff, 0)
{
    pending_.Reserve(kPendingCapacity);
}

FrameEvent::~FrameEvent()
{
    try {
        Detach();
    } catch (...) {
        // Nothing sensible is left to do with a failure while going away.
    }
}

void FrameEvent::Detach()
{
    VideoSourceEvent::Detach();
    SetFrameHandler(nullptr);
    ReleasePending();
}

void FrameEvent::Raise(BufferPtr frame)
{
    {
        // Checked under the lock that Disable's release takes after it has
        // disabled: a frame is either released there or never queued.
        std::lock_guard guard(pendingMutex_);
        if (IsEnabled() && HasCallbackIn(kDataCallback) && pending_.Size() < kPendingCapacity) {
            pending_.PushBack(std::move(frame));
            pendingCount_.Release();
        }
    }
    Raise();
}

void FrameEvent::Disable()
{
    VideoSourceEvent::Disable();
    ReleasePending();
}

void FrameEvent::ReleasePending() noexcept
{
    // Let go after the lock (locals go in reverse order): a frame's last
    // release returns its buffer to a pool.
    std::array<BufferPtr, kPendingCapacity> released;
    std::lock_guard guard(pendingMutex_);
    for (size_t i = 0; !pending_.IsEmpty(); ++i)
        released[i] = pending_.PopFront();
    try {
        pendingCount_.Reset();
    } catch (...) {
        // A unit left behind only makes a later dispatch find no frame.
    }
}

void FrameEvent::Invoke()
{
    std::shared_ptr<const FrameHandler> handler;
    {
        Lock lock(EventLock());
        handler = frameHandler_;
    }
    BufferPtr frame;
    while (pendingCount_.Wait(0)) {
        std::lock_guard guard(pendingMutex_);
        if (!pending_.IsEmpty())
            frame = pending_.PopFront();
    }
    // The handler runs from its own copy: one that disposes of this event
    // (or of the video source) clears the stored one without destroying the
    // one that is running.
    if (handler != nullptr && *handler && frame)
        (*handler)(GetSource(), frame);
    if (DispatchAbandoned())
        return;
    VideoSourceEvent::Invoke();
}

void FrameEvent::SetFrameHandler(FrameHandler handler)
{
    std::shared_ptr<const FrameHandler> stored;
    if (handler)
        stored = GuardAllocation([&] { return std::make_shared<const FrameHandler>(std::move(handler)); });
    Lock lock(EventLock());
    frameHandler_.swap(stored);
    NoteCallbackLocked(kDataCallback, frameHandler_ != nullptr);
}

size_t FrameEvent::GetPendingCount() const
{
    std::lock_guard guard(pendingMutex_);
    return pending_.Size();
}

} // namespace CVynUSB3
