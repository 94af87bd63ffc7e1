#pragma once

#include "VynUSB3/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VynUSB3 {

namespace Detail {
struct Window;
}

// A window that a video source paints its live picture into (see
// IVideoSource::SetLiveControl). The host keeps it through a shared_ptr; the
// video source keeps only a weak reference, so the window may go first,
// even while acquiring: painting then stops.
class VYNUSB3_API LiveControl {
public:
    // A window in memory (headless hosts, tests), of the client size given.
    static std::shared_ptr<LiveControl> CreateInMemory(int32_t width, int32_t height);
    // An X11 window on `display` (empty: $DISPLAY), shown at once; raises
    // NotImplementedException in a build without X11 and VynException when
    // the display cannot be opened.
    static std::shared_ptr<LiveControl> CreateX11(const std::string& display, int32_t width, int32_t height);

    ~LiveControl();
    LiveControl(const LiveControl&) = delete;
    LiveControl& operator=(const LiveControl&) = delete;

    int32_t GetClientWidth() const;
    int32_t GetClientHeight() const;
    // The X11 window id; 0 for a window in memory.
    unsigned long GetWindowId() const;
    // What the window shows now, row by row, 0x00RRGGBB.
    std::vector<uint32_t> Snapshot() const;

    // For the library.
    explicit LiveControl(std::unique_ptr<Detail::Window> window);
    Detail::Window& GetWindow() const noexcept { return *window_; }

private:
    std::unique_ptr<Detail::Window> window_;
};

// The overlay a host draws for OverlayPaint: 32-bit pixels 0x00RRGGBB, row
// by row; pixels left magenta (OverlaySurface::kTransparent) let the
// picture show.
struct OverlaySurface {
    static constexpr uint32_t kTransparent = 0x00FF00FF;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t& At(int32_t x, int32_t y) { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};

struct Rectangle {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The data of OverlayPaint: the surface to draw on and the part to draw.
struct OverlayPaintEventArgs {
    OverlaySurface& Graphics;
    Rectangle ClipRectangle;
};

} // namespace VynUSB3
