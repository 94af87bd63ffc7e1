#pragma once

#include "VynUSB3/GenericCamera.h"
#include "VynUSB3/LiveControl.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace VynDemo {

// The demo's live window: an X11 window of the frames' size on $DISPLAY,
// which the camera's display thread paints the stream into, with the
// measured frame rate drawn over the stream through the overlay (pixels
// left transparent let the frame show).
//
// The window belongs to this object; the camera keeps only a weak
// reference, so the window may go first, even while acquiring: painting
// then stops.
class LiveView {
public:
    // Opens the window and makes it the camera's live window with the
    // overlay on; the camera must not be acquiring. Raises
    // VynUSB3::NotImplementedException when this build has no X11 and
    // VynUSB3::VynException when the display cannot be opened.
    LiveView(VynUSB3::GenericCamera& camera, uint16_t width, uint16_t height);
    ~LiveView();

    // Draws "<rate> fps" at the top right of the stream from the next frame
    // on. Only while acquiring: the camera keeps no overlay otherwise.
    void ShowFrameRate(double framesPerSecond);
    unsigned long GetWindowId() const { return window_->GetWindowId(); }

private:
    VynUSB3::GenericCamera& camera_;
    std::shared_ptr<VynUSB3::LiveControl> window_;
    double rate_ = 0.0;
    VynUSB3::EventToken paint_ = 0;
};

} // namespace VynDemo
