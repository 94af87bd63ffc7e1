#pragma once

#include "acquisition/VideoSourceEvent.h"
#include "core/Semaphore.h"
#include "imaging/BufferPtr.h"
#include "imaging/FrameRing.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace CVynUSB3 {

// A video source's event for each frame: its frame handler receives the
// source and a frame. Raising with a frame queues it (at most three wait; a
// frame that finds three waiting is let go at once) and never blocks the
// raising thread. Raises collapse, so one dispatch hands the handler the
// last frame queued since the previous one. A disabled event, or one without
// a frame handler, holds no frame.
class FrameEvent : public virtual IFrameEvent, public VideoSourceEvent {
public:
    static constexpr size_t kPendingCapacity = 3;

    FrameEvent(const String& name, IVideoSource* source);
    ~FrameEvent() override;

    // VideoSourceEvent::Detach, then the frame handler is cleared and the
    // pending frames let go.
    void Detach() override;
    using VideoSourceEvent::Raise;
    // Queues the frame (released by the event), then raises.
    void Raise(BufferPtr frame);
    // The base Disable, then the pending frames are let go.
    void Disable() override;
    // The frame handler with the last pending frame, then the source, plain
    // and context handlers.
    void Invoke() override;
    void SetFrameHandler(FrameHandler handler) override;

    size_t GetPendingCount() const;

private:
    void ReleasePending() noexcept;

    std::shared_ptr<const FrameHandler> frameHandler_;
    // A leaf lock, held only to queue or take one frame.
    mutable std::mutex pendingMutex_;
    FrameRing<BufferPtr> pending_;
    Semaphore pendingCount_;
};

} // namespace CVynUSB3
