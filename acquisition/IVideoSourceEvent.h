#pragma once

#include "core/IEvent.h"
#include "imaging/BufferPtr.h"

#include <functional>

namespace CVynUSB3 {

class IVideoSource;

// An event of a video source: its callback receives the source.
class IVideoSourceEvent : public virtual IEvent {
public:
    using SourceHandler = std::function<void(IVideoSource* source)>;

    // An empty handler clears it; waits like SetHandler.
    virtual void SetSourceHandler(SourceHandler handler) = 0;

protected:
    ~IVideoSourceEvent() = default;
};

// A frame event of a video source: its callback also receives the frame.
class IFrameEvent : public virtual IVideoSourceEvent {
public:
    using FrameHandler = std::function<void(IVideoSource* source, BufferPtr frame)>;

    virtual void SetFrameHandler(FrameHandler handler) = 0;

protected:
    ~IFrameEvent() = default;
};

} // namespace CVynUSB3
