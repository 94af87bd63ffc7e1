#pragma once

#include "acquisition/LiveDisplaySettings.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/Size.h"
#include "platform/paint/LiveWindow.h"
#include "platform/paint/Surface.h"

#include <cstdint>
#include <mutex>

namespace CVynUSB3 {

class Buffer;

// Paints a video source's processed frames (BMP layout: a 14-byte file
// header, the bitmap info header and palette, then the rows) into the host's
// live window: scaled (Stretch, MaintainAspectRatio) and centred, through a
// memory surface when an overlay is blended in, the parts of the client
// that the picture leaves uncovered erased only when the layout changes.
//
// Holds the display state of the video source: the live window, the display
// objects (the memory surface and the size it was made for), the overlay,
// the layout of the last paint and the last displayed frame.
//
// Locks (docs/threads.md): the display mutex (recursive) serialises painting,
// the last displayed frame and the display objects; under it the overlay
// mutex and the window's surface lock are each taken alone, never nested.
// The overlay mutex guards the overlay between OverlayRefresh (a host
// thread) and painting.
class FramePainter {
public:
    explicit FramePainter(const LiveDisplaySettings& settings);
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // The display mutex, for an owner that runs several of these operations
    // as one (changing the window, switching Display off).
    std::unique_lock<std::recursive_mutex> LockDisplay() { return std::unique_lock(displayMutex_); }

    // The window painted into; an empty handle means no display. Changing it
    // leaves the display objects as they are: the owner invalidates the old
    // window and releases them first.
    void SetLiveWindow(Platform::LiveWindowHandle window);
    Platform::LiveWindowHandle GetLiveWindow();

    // Replaces the display objects with new ones for the live window; without
    // a window (or one that is gone) none are made. The memory surface is
    // sized by the first paint through it, and again whenever the picture's
    // size changes.
    void CreateDisplayObjects();
    // Drops the display objects and the overlay. Painting skips without them.
    void ReleaseDisplayObjects();
    // At an acquisition's start, for the output of processed frames: with a
    // live window, a last frame of another coding or size is invalidated,
    // and display objects are made when the bitmap coding
    // is BGR 24 or Mono 8 bit (otherwise none, and no display thread runs).
    void PrepareDisplay(const ImageDescriptor& output, ColorCoding bitmapColorCoding);
    bool HasDisplayObjects();
    // Drops the last displayed frame, if any, and then has the whole window
    // erased.
    void InvalidateLiveWindow();

    // Forgets the last layout, so that the next paint erases the borders.
    void ResetLayout();
    // Paints one frame; the caller holds the display mutex. Skips when there
    // are no display objects, the window is gone, or the frame's header is
    // not one of a bitmap painting draws.
    void PaintFrame(const Buffer& frame);
    // The display thread's paint: under the display mutex, PaintFrame, then
    // the frame becomes the last displayed one.
    void Show(const BufferSharedPtr& frame);
    // Repaints the last displayed frame, unless a paint is in progress; never
    // fails (a host calls it from its window's paint handler).
    void PaintLiveControl() noexcept;

    // The overlay blended onto every frame painted with Overlay on: pixels
    // of kMagenta leave the frame visible. Taken over by the painter; the
    // owner calls it only while acquiring. An empty surface removes it.
    void OverlayRefresh(Platform::Surface overlay);
    // A blank overlay (all kMagenta) for the host to draw on: the size of
    // the picture that frames of the output size are painted at (the output
    // size, or with Stretch the client's, fitted when MaintainAspectRatio is
    // on). Raises "Cannot draw overlay when LiveControl property is not set."
    // without a live window.
    Platform::Surface MakeOverlay(const Size& output);

    BufferSharedPtr GetLastDisplayedFrame();
    // Under the display mutex (an owner that turns or flips the picture).
    void SetLastDisplayedFrame(BufferSharedPtr frame);

private:
    struct Layout {
        int32_t TargetWidth = 0;
        int32_t TargetHeight = 0;
        int32_t X = 0;
        int32_t Y = 0;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // Where frames of the given size go in a client of the given size.
    Layout PlaceFrame(const Size& frame, int32_t clientWidth, int32_t clientHeight) const;
    // Erases the parts of the client outside the picture.
    static void InvalidateBorders(Platform::LiveWindow& window, const Platform::Rect& client, const Layout& layout);

    const LiveDisplaySettings& settings_;

    std::recursive_mutex displayMutex_;
    Platform::LiveWindowHandle window_;
    bool hasDisplayObjects_ = false;
    // The display bitmap: the frame is scaled here when an overlay is blended
    // in; kept at the size of the last picture painted through it.
    Platform::Surface memory_;
    Layout last_;
    BufferSharedPtr lastDisplayed_;

    std::mutex overlayMutex_;
    Platform::Surface overlay_;
};

} // namespace CVynUSB3
