#pragma once

#include "platform/paint/LiveWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

class NativeThread;

// A top-level X11 window that shows its front surface: the live picture for
// a Linux host. The window has a connection of its own, used only by its own
// thread ("VynLiveWindow"), which shows what painting invalidates and answers
// exposure, resizing and closing. Closing it (by the window manager) leaves
// an empty client area, so painting stops; losing the display does the same.
class X11Window final : public LiveWindow {
public:
    // Whether this build has X11 support.
    static bool Available() noexcept;
    // Opens the display (empty: $DISPLAY) and maps a window of the given
    // client size. Raises std::runtime_error when the display cannot be
    // opened, its default visual is not 24-bit true colour, or the window
    // thread cannot start.
    static std::shared_ptr<X11Window> Create(const std::string& displayName, int32_t width, int32_t height,
                                             const std::string& title);
    // Stops the window thread, then destroys the window and the connection.
    ~X11Window() override;

    // The X window id, for readers of the window's pixels.
    unsigned long GetWindowId() const noexcept;

    struct Connection;

private:
    X11Window(std::unique_ptr<Connection> connection, int32_t width, int32_t height);
    void OnInvalidated() noexcept override;
    void ThreadLoop();
    bool HandleEvents();
    void Show(const std::vector<Invalidation>& requests);

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<NativeThread> thread_;
    std::atomic<bool> stop_{false};
};

} // namespace CVynUSB3::Platform
