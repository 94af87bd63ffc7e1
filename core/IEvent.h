#pragma once

#include <functional>

namespace CVynUSB3 {

// How a subscriber installs its callbacks on an event. Callbacks run on the
// event's own dispatcher thread.
//
// A callback is never called after its event has been torn down (handler
// cleared, Detach, destruction). To keep that promise, teardown from another
// thread waits for a callback that is running to return, however long it
// takes (see Event for the limits of each step). So a host must never tear
// an event down (dispose its camera, remove or clear a handler) on a thread
// that a running callback waits for, such as the UI thread a callback hands
// its work to and waits on: the two threads would wait for each other for
// ever. A callback should hand work to such a thread without waiting for it,
// or the host tears down from another thread.
class IEvent {
public:
    // A callable that may carry state (the public layer binds an object here).
    using Handler = std::function<void()>;
    using ContextHandler = void (*)(void* context);

    // An empty handler clears the slot. Setting it waits until a callback
    // running on another thread has returned, so a cleared handler is never
    // called afterwards; from inside a callback it does not wait.
    virtual void SetHandler(Handler handler) = 0;
    virtual void SetContextHandler(ContextHandler handler) = 0;
    virtual void SetContext(void* context) = 0;

protected:
    ~IEvent() = default;
};

} // namespace CVynUSB3
