/*
 * Opens an X connection and window per live window, then runs one thread that reads server events,
 * takes pending invalidations and copies the invalidated parts of the front surface to the window
 * with XPutImage. Painters wake that thread through an eventfd written by OnInvalidated; the
 * thread sleeps in poll on the eventfd and the X connection. Once the window is closed or the
 * display lost, the client area is resized to nothing and the thread only drains wakes until
 * stopped. The destructor stops and joins the thread before the Connection is destroyed.
 */
#include "platform/paint/X11Window.h"

#include "platform/os/Clock.h"
#include "platform/os/NativeThread.h"
#include "platform/paint/X11ErrorHandlers.h"

#include <stdexcept>

#ifdef VYN_HAVE_X11

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

// Everything the window holds of X; as a member of X11Window it is destroyed after the destructor
// body has joined the thread.
struct X11Window::Connection {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    ::Window window = 0;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    // Painters add to it and the thread reads it; nonblocking, so neither write nor read ever
    // waits.
    int wakeFd = -1;
    bool lost = false;   // the display went away: no Xlib call but closing
    bool closed = false; // the window was closed
    // The invalidated area copied out of the surface, reused across requests so each one does not
    // allocate anew.
    std::vector<uint32_t> staging;

    ~Connection();
};

namespace {

// Instead of ending the process when the connection breaks: the window
// stops using it.
void OnConnectionLost(Display*, void* connection)
{
    // Sets lost on the Connection passed at registration; HandleEvents, ThreadLoop and the
    // destructor then make no further Xlib request on it.
    static_cast<X11Window::Connection*>(connection)->lost = true;
}

// The layout the surface already has, so its memory can go to XPutImage unchanged; a 16-bit or
// paletted default visual is refused.
bool IsBgrx(const Visual* visual, int depth)
{
    return visual->c_class == TrueColor && (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

} // namespace

X11Window::Connection::~Connection()
{
    if (display != nullptr) {
        // On a lost connection the GC and window are not freed, since no request may be sent.
        if (!lost) {
            if (gc != nullptr)
                XFreeGC(display, gc);
            if (window != 0)
                XDestroyWindow(display, window);
        }
        // Sends nothing on a lost connection, only frees it.
        XCloseDisplay(display);
        // Removed only after closing, so errors raised while closing are still swallowed.
        X11ErrorHandlers::Instance().Remove(display);
    }
    if (wakeFd >= 0)
        close(wakeFd);
}

bool X11Window::Available() noexcept
{
    return true;
}

std::shared_ptr<X11Window> X11Window::Create(const std::string& displayName, int32_t width, int32_t height,
                                             const std::string& title)
{
    // A zero or negative size becomes 1, since X refuses windows of zero size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto connection = std::make_unique<Connection>();
    // Made before the display, so its failure leaves nothing of X to undo; on any later throw the
    // unique_ptr's destructor closes what was opened.
    connection->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (connection->wakeFd < 0)
        throw std::runtime_error("X11 window: no event descriptor");
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    connection->display = XOpenDisplay(name);
    if (connection->display == nullptr) {
        // The display Xlib tried: the one given, else $DISPLAY's.
        const char* tried = XDisplayName(name);
        const std::string shown = tried != nullptr ? tried : "";
        throw std::runtime_error("X11 window: cannot open display \"" + shown + "\"" +
                                 (shown.empty() ? " (DISPLAY is not set)" : ""));
    }
    Display* display = connection->display;
    // Registered before any request, so errors from creating the window go to OnError rather than
    // the default handler.
    X11ErrorHandlers::Instance().Add(display);
    // connection.get() stays valid after the move into the window, because the unique_ptr hands
    // over the same object.
    XSetIOErrorExitHandler(display, &OnConnectionLost, connection.get());

    const int screen = DefaultScreen(display);
    connection->visual = DefaultVisual(display, screen);
    connection->depth = DefaultDepth(display, screen);
    if (!IsBgrx(connection->visual, connection->depth))
        throw std::runtime_error("X11 window: the display's default visual is not 24-bit true colour");

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // every exposed pixel is drawn from the surface
    // Expose events ask for redraws; structure notifications bring ConfigureNotify on resizes.
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    connection->window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, connection->depth, InputOutput,
                                       connection->visual, CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, connection->window, title.c_str());
    connection->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Makes the window manager send WM_DELETE_WINDOW as a ClientMessage on close, which
    // HandleEvents answers, instead of cutting the connection.
    XSetWMProtocols(display, connection->window, &connection->deleteWindow, 1);
    connection->gc = XCreateGC(display, connection->window, 0, nullptr);
    XMapWindow(display, connection->window);
    XFlush(display);

    // The constructor is private, so make_shared cannot be used.
    std::shared_ptr<X11Window> window(new X11Window(std::move(connection), width, height));
    int error = 0;
    // Created suspended so it is named before it runs; the raw pointer it captures stays valid
    // because the destructor joins the thread.
    window->thread_ = NativeThread::CreateSuspended([w = window.get()] { w->ThreadLoop(); }, error);
    if (window->thread_ == nullptr)
        throw std::runtime_error(std::string("X11 window: cannot start its thread: ") + std::strerror(error));
    window->thread_->SetName("VynLiveWindow");
    window->thread_->Resume();
    return window;
}

X11Window::X11Window(std::unique_ptr<Connection> connection, int32_t width, int32_t height)
    : LiveWindow(width, height, 0), connection_(std::move(connection))
{
}

X11Window::~X11Window()
{
    if (thread_ != nullptr) {
        // Set before the wake, so the thread, leaving poll, sees it and returns.
        stop_ = true;
        OnInvalidated();
        int error = 0;
        // Joined before connection_ is destroyed, so the thread never touches a freed Connection.
        thread_->Join(kInfiniteWaitMs, error);
    }
}

unsigned long X11Window::GetWindowId() const noexcept
{
    return connection_->window;
}

void X11Window::OnInvalidated() noexcept
{
    // Adds 1 to the eventfd counter; several invalidations before the thread runs fold into one
    // wake.
    const uint64_t one = 1;
    // A full counter already wakes the thread: nothing is lost if this fails.
    [[maybe_unused]] const ssize_t written = write(connection_->wakeFd, &one, sizeof one);
}

void X11Window::ThreadLoop()
{
    Connection& c = *connection_;
    bool gone = false;
    while (!stop_) {
        // HandleEvents reports false once, when the window has just gone; gone then keeps every
        // later Xlib call from being made.
        if (!gone && !HandleEvents()) {
            gone = true;
            // A 0 by 0 client area leaves painting nothing to draw.
            ResizeClient(0, 0);
        }
        // Taken on every pass, gone or not; once gone they are dropped unshown.
        const std::vector<Invalidation> requests = TakeInvalidations();
        if (!gone) {
            Show(requests);
            XFlush(c.display);
            // A connection lost during Show or XFlush is noticed here, before poll would use its
            // descriptor.
            gone = c.lost;
        }
        if (stop_)
            break;
        // Sleep until the server or a painter has something.
        pollfd waits[2] = {{c.wakeFd, POLLIN, 0}, {gone ? -1 : ConnectionNumber(c.display), POLLIN, 0}};
        // Events already read into Xlib's queue leave the socket unreadable, so poll is skipped
        // while XPending reports any.
        if (gone || XPending(c.display) == 0)
            poll(waits, 2, -1);
        uint64_t count = 0;
        // Resets the counter to 0 so the next poll can block; with nothing written it returns at
        // once.
        [[maybe_unused]] const ssize_t drained = read(c.wakeFd, &count, sizeof count);
    }
}

// Handles the queued events; false when the window has just gone (closed or
// display lost).
bool X11Window::HandleEvents()
{
    Connection& c = *connection_;
    // Stops as soon as lost or closed is set, so no Xlib call follows either.
    while (!c.lost && !c.closed && XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            // The exposed rectangle is queued like a paint and redrawn from the surface in the
            // next Show.
            Invalidate(Rect::FromSize(e.x, e.y, e.width, e.height), false);
            break;
        }
        case ConfigureNotify: {
            const Rect client = GetClientRect();
            // ConfigureNotify also comes for moves; the client is resized only when its size
            // changed.
            if (event.xconfigure.width != client.Width() || event.xconfigure.height != client.Height())
                ResizeClient(event.xconfigure.width, event.xconfigure.height);
            break;
        }
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == c.deleteWindow) {
                // Destroyed here on close; window = 0 keeps the destructor from destroying it
                // again.
                XDestroyWindow(c.display, c.window);
                XFlush(c.display);
                c.window = 0;
                c.closed = true;
            }
            break;
        default:
            break;
        }
    }
    return !c.lost && !c.closed;
}

void X11Window::Show(const std::vector<Invalidation>& requests)
{
    Connection& c = *connection_;
    for (const Invalidation& request : requests) {
        Rect area;
        {
            // The surface lock is held only while the area is copied into staging.
            const LockedSurface surface = LockFrontSurface();
            area = Intersect(request.Area, surface->Bounds());
            if (area.IsEmpty())
                continue;
            const auto width = static_cast<size_t>(area.Width());
            // An area 100 by 20 needs 2000 pixels of staging.
            c.staging.resize(width * static_cast<size_t>(area.Height()));
            for (int32_t y = area.Top; y < area.Bottom; ++y)
                std::memcpy(c.staging.data() + static_cast<size_t>(y - area.Top) * width, surface->Row(y) + area.Left,
                            width * 4);
        }
        // The server is written to without the surface lock, so a slow
        // server never holds up a painter.
        XImage* image = XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(c.staging.data()), static_cast<unsigned>(area.Width()),
                                     static_cast<unsigned>(area.Height()), 32, area.Width() * 4);
        // A failed XCreateImage skips this area only.
        if (image == nullptr)
            continue;
        image->byte_order = LSBFirst; // BGRX in memory
        XPutImage(c.display, c.window, c.gc, image, 0, 0, area.Left, area.Top, static_cast<unsigned>(area.Width()),
                  static_cast<unsigned>(area.Height()));
        image->data = nullptr; // the staging memory is ours
        // With data cleared, XDestroyImage frees only the XImage structure, not staging.
        XDestroyImage(image);
    }
}

} // namespace CVynUSB3::Platform

#else // no X11 in this build

namespace CVynUSB3::Platform {

// Without X11 the connection is empty and Create always throws, so no window of this class is
// made.
struct X11Window::Connection {};

bool X11Window::Available() noexcept
{
    return false;
}

std::shared_ptr<X11Window> X11Window::Create(const std::string&, int32_t, int32_t, const std::string&)
{
    throw std::runtime_error("X11 window: this build has no X11 support");
}

X11Window::~X11Window() = default;

unsigned long X11Window::GetWindowId() const noexcept
{
    return 0;
}

void X11Window::OnInvalidated() noexcept {}

} // namespace CVynUSB3::Platform

#endif
