#include "LiveView.h"

#include "OverlayText.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace VynDemo {

using namespace CVynUSB3;

namespace {

constexpr const char* kTitle = "VynUSB3 live";

std::shared_ptr<Platform::X11Window> OpenWindow(uint16_t width, uint16_t height)
{
    if (!Platform::X11Window::Available())
        throw std::runtime_error("--live needs a build with X11 (libX11 was not found when it was configured)");
    return Platform::X11Window::Create("", width, height, kTitle);
}

// Big enough to read on a 640 x 480 stream, smaller on small ones.
int32_t CaptionScale(const Platform::Surface& overlay)
{
    return std::clamp(std::min(overlay.Width(), overlay.Height()) / 160, 1, 4);
}

} // namespace

LiveView::LiveView(VideoSource& source, uint16_t width, uint16_t height)
    : source_(source), output_{width, height}, window_(OpenWindow(width, height))
{
    source_.SetLiveControl(window_);
    source_.SetOverlay(true);
}

void LiveView::ShowFrameRate(double framesPerSecond)
{
    Platform::Surface overlay = source_.GetPainter().MakeOverlay(output_);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f fps", framesPerSecond);
    Caption style;
    style.scale = CaptionScale(overlay);
    const int32_t margin = style.scale * 2;
    DrawCaption(overlay, overlay.Width() - CaptionWidth(text, style) - margin, margin, text, style);
    source_.OverlayRefresh(std::move(overlay));
}

} // namespace VynDemo
