#pragma once

#ifdef VYN_HAVE_X11

#include <X11/Xlib.h>

#include <mutex>
#include <vector>

namespace CVynUSB3::Platform {

// Xlib's error handler is one per process, and its default ends the
// process. Errors on the live windows' own connections (a window destroyed
// behind their back) are theirs to ignore; any other goes to the handler
// that was installed before.
class X11ErrorHandlers {
public:
    static X11ErrorHandlers& Instance();

    void Add(Display* display);
    void Remove(Display* display);

private:
    static int OnError(Display* display, XErrorEvent* error);

    std::mutex mutex_; // leaf
    std::vector<Display*> ours_;
    XErrorHandler previous_ = nullptr;
    bool installed_ = false;
};

} // namespace CVynUSB3::Platform

#endif
