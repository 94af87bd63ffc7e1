#pragma once

#include "acquisition/VideoSource.h"
#include "platform/paint/X11Window.h"

#include <cstdint>
#include <memory>

namespace VynDemo {

// The demo's live window: an X11 window of the frames' size on $DISPLAY,
// which the video source's display thread paints the stream into, with the
// measured frame rate drawn over the stream through the colour-keyed
// overlay (kMagenta lets the frame show).
//
// The window belongs to this object; the video source keeps only a handle,
// so the window may go first, even while acquiring: painting then stops.
class LiveView {
public:
    // Opens the window and makes it the source's live window with the
    // overlay on; the source must not be acquiring. Raises
    // std::runtime_error when this build has no X11 or the display cannot be
    // opened.
    LiveView(CVynUSB3::VideoSource& source, uint16_t width, uint16_t height);

    // Draws "<rate> fps" at the top right of the stream from the next frame
    // on. Only while acquiring: the source keeps no overlay otherwise.
    void ShowFrameRate(double framesPerSecond);

    unsigned long GetWindowId() const noexcept { return window_->GetWindowId(); }

private:
    CVynUSB3::VideoSource& source_;
    const CVynUSB3::Size output_;
    std::shared_ptr<CVynUSB3::Platform::X11Window> window_;
};

} // namespace VynDemo
