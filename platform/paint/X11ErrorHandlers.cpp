/*
 * Shares Xlib's single process-wide error handler among live windows. The first Add installs
 * OnError and keeps the handler it replaced; each window's display stays registered until Remove.
 * OnError swallows errors on registered displays and passes any other to the replaced handler.
 */
#include "platform/paint/X11ErrorHandlers.h"

#ifdef VYN_HAVE_X11

#include "platform/os/NeverDestroyed.h"

#include <algorithm>

namespace CVynUSB3::Platform {

X11ErrorHandlers& X11ErrorHandlers::Instance()
{
    // Never destroyed: a live window kept in a host's static storage
    // leaves it at exit.
    static NeverDestroyed<X11ErrorHandlers> handlers;
    return handlers.Get();
}

void X11ErrorHandlers::Add(Display* display)
{
    std::lock_guard lock(mutex_);
    if (!installed_) {
        // Installed once and never restored, so the replaced handler is kept for the rest of the
        // process.
        previous_ = XSetErrorHandler(&X11ErrorHandlers::OnError);
        installed_ = true;
    }
    ours_.push_back(display);
}

void X11ErrorHandlers::Remove(Display* display)
{
    std::lock_guard lock(mutex_);
    ours_.erase(std::remove(ours_.begin(), ours_.end(), display), ours_.end());
}

int X11ErrorHandlers::OnError(Display* display, XErrorEvent* error)
{
    X11ErrorHandlers& self = Instance();
    XErrorHandler previous;
    {
        std::lock_guard lock(self.mutex_);
        if (std::find(self.ours_.begin(), self.ours_.end(), display) != self.ours_.end())
            return 0;
        previous = self.previous_;
    }
    // Called after the lock is released, so a previous handler that reaches Add or Remove cannot
    // deadlock on the mutex.
    return previous != nullptr ? previous(display, error) : 0;
}

} // namespace CVynUSB3::Platform

#endif
