#include "LiveView.h"

#include "OverlayText.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace VynDemo {
namespace {

// Big enough to read on a 640 x 480 stream, smaller on small ones.
int32_t CaptionScale(const VynUSB3::OverlaySurface& overlay)
{
    return std::clamp(std::min(overlay.Width, overlay.Height) / 160, 1, 4);
}

} // namespace

LiveView::LiveView(VynUSB3::GenericCamera& camera, uint16_t width, uint16_t height)
    : camera_(camera), window_(VynUSB3::LiveControl::CreateX11("", width, height))
{
    camera_.SetLiveControl(window_);
    camera_.SetOverlay(true);
    // OverlayRefresh calls this on its own thread, with a cleared overlay.
    paint_ = camera_.OverlayPaint().Add([this](auto&, VynUSB3::OverlayPaintEventArgs& paint) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f fps", rate_);
        Caption style;
        style.scale = CaptionScale(paint.Graphics);
        const int32_t margin = style.scale * 2;
        DrawCaption(paint.Graphics, paint.Graphics.Width - CaptionWidth(text, style) - margin, margin, text, style);
    });
}

LiveView::~LiveView()
{
    camera_.OverlayPaint().Remove(paint_);
}

void LiveView::ShowFrameRate(double framesPerSecond)
{
    rate_ = framesPerSecond;
    camera_.OverlayRefresh();
}

} // namespace VynDemo
