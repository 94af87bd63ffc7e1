#pragma once

#include <functional>

namespace CVynUSB3 {

// How a subscriber installs its callbacks on an event. Callbacks run on the
// event's own dispatcher thread.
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
