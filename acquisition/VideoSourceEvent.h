#pragma once

#include "acquisition/IVideoSourceEvent.h"
#include "core/Event.h"

#include <memory>

namespace CVynUSB3 {

// A named event of a video source (core/Event) whose first callback
// receives the source: a dispatch calls the source handler, then the plain
// and context handlers.
//
// A handler may tear down its own event, or the video source that owns it:
// the dispatcher then does not join itself (it is let go), and the handler
// that runs, with all it carries, stays alive until it returns.
class VideoSourceEvent : public virtual IVideoSourceEvent, public Event {
public:
    // Disabled until enabled.
    VideoSourceEvent(const String& name, IVideoSource* source);
    ~VideoSourceEvent() override;

    // The base Detach, then the source handler is cleared.
    void Detach() override;
    void Invoke() override;
    void SetSourceHandler(SourceHandler handler) override;

    IVideoSource* GetSource() const noexcept { return source_; }

private:
    std::shared_ptr<const SourceHandler> sourceHandler_;
    IVideoSource* const source_;
};

} // namespace CVynUSB3
