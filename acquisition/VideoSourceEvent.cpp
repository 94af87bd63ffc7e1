#include "acquisition/VideoSourceEvent.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"

#include <utility>

namespace CVynUSB3 {

VideoSourceEvent::VideoSourceEvent(const String& name, IVideoSource* source) : Event(name), source_(source) {}

VideoSourceEvent::~VideoSourceEvent()
{
    try {
        Detach();
    } catch (...) {
        // Nothing sensible is left to do with a failure while going away.
    }
}

void VideoSourceEvent::Detach()
{
    Event::Detach();
    SetSourceHandler(nullptr);
}

void VideoSourceEvent::Invoke()
{
    std::shared_ptr<const SourceHandler> handler;
    {
        Lock lock(EventLock());
        handler = sourceHandler_;
    }
    if (handler != nullptr && *handler)
        (*handler)(source_);
    // The handler may have torn this event down.
    if (DispatchAbandoned())
        return;
    Event::Invoke();
}

void VideoSourceEvent::SetSourceHandler(SourceHandler handler)
{
    std::shared_ptr<const SourceHandler> stored;
    if (handler)
        stored = GuardAllocation([&] { return std::make_shared<const SourceHandler>(std::move(handler)); });
    Lock lock(EventLock());
    sourceHandler_.swap(stored);
    NoteCallbackLocked(kOwnerCallback, sourceHandler_ != nullptr);
    // The old handler goes after the lock (locals go in reverse order), and
    // not before a dispatch that runs it has returned: it holds its own copy.
}

} // namespace CVynUSB3
