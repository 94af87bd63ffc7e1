/*
 * Paints display frames, made of a BMP file header, bitmap info and pixel bits, into a live
 * window. Show paints a frame and keeps it as the last displayed one, which PaintLiveControl
 * repaints when the host asks. Each paint places the picture by the Stretch and
 * MaintainAspectRatio settings, centred in the client area. With Overlay on, the picture is
 * composed in a memory surface with the overlay, whose kMagenta pixels count as transparent,
 * before it is copied to the window. displayMutex_ guards the window, surfaces, layout and last
 * frame, and nested calls such as Show into PaintFrame lock it again. overlayMutex_ guards only
 * the overlay.
 */
#include "acquisition/FramePainter.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "imaging/Buffer.h"
#include "imaging/Size.h"
#include "platform/paint/Dib.h"
#include "platform/paint/Primitives.h"

#include <span>
#include <utility>

namespace CVynUSB3 {

namespace {

// The BMP file header in front of the bitmap info header.
constexpr size_t kFileHeaderSize = 14;

bool ReadFrame(const Buffer& frame, Platform::Dib& dib) noexcept
{
    // A header shorter than the 14-byte file header holds no bitmap info, so the frame is not
    // painted.
    if (frame.GetHeaderSize() < kFileHeaderSize)
        return false;
    const std::span<const uint8_t> info(frame.GetBase() + kFileHeaderSize, frame.GetHeaderSize() - kFileHeaderSize);
    const std::span<const uint8_t> bits(frame.GetPayload(), frame.GetPayloadSize());
    return Platform::ReadDib(info, bits, dib);
}

// Client sides are taken as 16-bit values.
int32_t ClientSide(int32_t side) noexcept
{
    // Example: a side of 70000 becomes 4464, and -1 becomes 65535.
    return static_cast<uint16_t>(side);
}

// Half of what the picture leaves of the client side, or 0 when it fills it.
int32_t CentringOffset(int32_t client, int32_t target) noexcept
{
    // Example: a client of 800 and a target of 600 give 100. A target as wide as the client, or
    // wider, gives 0, so the picture starts at the client's edge.
    return target < client ? (client - target) / 2 : 0;
}

} // namespace

FramePainter::FramePainter(const LiveDisplaySettings& settings) : settings_(settings) {}

void FramePainter::SetLiveWindow(Platform::LiveWindowHandle window)
{
    std::lock_guard lock(displayMutex_);
    window_ = std::move(window);
}

Platform::LiveWindowHandle FramePainter::GetLiveWindow()
{
    std::lock_guard lock(displayMutex_);
    return window_;
}

void FramePainter::CreateDisplayObjects()
{
    std::lock_guard lock(displayMutex_);
    ReleaseDisplayObjects();
    // Display objects count as made only while the window exists. PaintFrame sizes the memory
    // surface when it first needs it.
    if (!window_.expired())
        hasDisplayObjects_ = true;
}

void FramePainter::ReleaseDisplayObjects()
{
    std::lock_guard lock(displayMutex_);
    {
        std::lock_guard overlayLock(overlayMutex_);
        // The overlay is cleared under its own lock, because OverlayRefresh replaces it without
        // taking displayMutex_.
        overlay_ = Platform::Surface();
    }
    memory_ = Platform::Surface();
    hasDisplayObjects_ = false;
    // Clearing last_ makes the next paint invalidate the borders again.
    last_ = Layout{};
}

void FramePainter::PrepareDisplay(const ImageDescriptor& output, ColorCoding bitmapColorCoding)
{
    std::lock_guard lock(displayMutex_);
    if (window_.expired())
        return;
    if (lastDisplayed_) {
        const ImageDescriptor& last = lastDisplayed_->GetDescriptor();
        // A change of coding or size erases the whole window and drops the last displayed frame.
        // Borders of the older picture then do not stay, and a repaint does not draw the old
        // frame.
        if (last.ColorCoding != output.ColorCoding || last.Width != output.Width || last.Height != output.Height)
            InvalidateLiveWindow();
    }
    // Only BGR24 and Mono8 bitmaps get display objects. CreateDisplayObjects releases any earlier
    // ones first.
    if (bitmapColorCoding == ColorCoding::BGR24 || bitmapColorCoding == ColorCoding::Mono8)
        CreateDisplayObjects();
}

bool FramePainter::HasDisplayObjects()
{
    std::lock_guard lock(displayMutex_);
    return hasDisplayObjects_;
}

void FramePainter::InvalidateLiveWindow()
{
    std::lock_guard lock(displayMutex_);
    // With no frame shown, there is nothing to erase. Otherwise the whole client area is
    // invalidated with erasing.
    if (!lastDisplayed_)
        return;
    lastDisplayed_ = BufferSharedPtr();
    if (const auto window = window_.lock())
        window->Invalidate(window->GetClientRect(), true);
}

void FramePainter::ResetLayout()
{
    std::lock_guard lock(displayMutex_);
    last_ = Layout{};
}

void FramePainter::PaintFrame(const Buffer& frame)
{
    std::lock_guard lock(displayMutex_);
    if (!hasDisplayObjects_)
        return;
    const auto window = window_.lock();
    Platform::Dib dib;
    if (window == nullptr || !ReadFrame(frame, dib))
        return;

    const Platform::Rect client = window->GetClientRect();
    const int32_t clientWidth = ClientSide(client.Width());
    const int32_t clientHeight = ClientSide(client.Height());
    const Layout layout = PlaceFrame(Size{static_cast<uint64_t>(dib.Width), static_cast<uint64_t>(dib.Rows())},
                                     clientWidth, clientHeight);

    const Platform::Rect source{0, 0, dib.Width, dib.Rows()};
    const Platform::Rect picture =
        Platform::Rect::FromSize(layout.X, layout.Y, layout.TargetWidth, layout.TargetHeight);
    // With the overlay on, the picture is stretched into memory_ and the overlay is blended there,
    // so the window receives one finished copy. memory_ is reallocated only when the target size
    // changes.
    if (settings_.Overlay.load()) {
        if (memory_.Width() != layout.TargetWidth || memory_.Height() != layout.TargetHeight)
            GuardAllocation([&] { memory_.Resize(layout.TargetWidth, layout.TargetHeight); });
        const Platform::Rect onMemory = Platform::Rect::FromSize(0, 0, layout.TargetWidth, layout.TargetHeight);
        Platform::StretchDib(memory_, onMemory, dib, source);
        {
            std::lock_guard overlayLock(overlayMutex_);
            if (overlay_.Width() != 0 || overlay_.Height() != 0)
                Platform::TransparentBlit(memory_, onMemory, overlay_, overlay_.Bounds(), Platform::kMagenta);
        }
        const Platform::LockedSurface front = window->LockFrontSurface();
        Platform::Blit(*front, layout.X, layout.Y, memory_, onMemory);
    } else {
        const Platform::LockedSurface front = window->LockFrontSurface();
        Platform::StretchDib(*front, picture, dib, source);
    }
    // Only the part of the picture inside the client area is invalidated, without erasing, since
    // the picture covers it.
    window->Invalidate(Platform::Intersect(picture, client), false);

    // Example: without Stretch, a 640x480 picture in an 800x600 client sits at 80,60. The four
    // strips around it are erased once, and not again until the layout changes.
    if (layout == last_)
        return;
    InvalidateBorders(*window, client, layout);
    last_ = layout;
}

FramePainter::Layout FramePainter::PlaceFrame(const Size& frame, int32_t clientWidth, int32_t clientHeight) const
{
    Size target = frame;
    if (settings_.Stretch.load()) {
        const Size client{static_cast<uint64_t>(clientWidth), static_cast<uint64_t>(clientHeight)};
        target = settings_.MaintainAspectRatio.load() ? Size::Fit(frame, client) : client;
    }
    Layout layout;
    layout.TargetWidth = static_cast<int32_t>(target.Width);
    layout.TargetHeight = static_cast<int32_t>(target.Height);
    layout.X = CentringOffset(clientWidth, layout.TargetWidth);
    layout.Y = CentringOffset(clientHeight, layout.TargetHeight);
    return layout;
}

void FramePainter::InvalidateBorders(Platform::LiveWindow& window, const Platform::Rect& client, const Layout& layout)
{
    // right and bottom are measured from the client's left and top, so they are compared with the
    // client's width and height.
    const int32_t right = layout.X + layout.TargetWidth;
    const int32_t bottom = layout.Y + layout.TargetHeight;
    if (layout.X > 0)
        window.Invalidate(Platform::Rect{client.Left, client.Top, client.Left + layout.X, client.Bottom}, true);
    if (layout.Y > 0)
        window.Invalidate(Platform::Rect{client.Left, client.Top, client.Right, client.Top + layout.Y}, true);
    if (client.Width() > right)
        window.Invalidate(Platform::Rect{client.Left + right, client.Top, client.Right, client.Bottom}, true);
    if (client.Height() > bottom)
        window.Invalidate(Platform::Rect{client.Left, client.Top + bottom, client.Right, client.Bottom}, true);
}

void FramePainter::Show(const BufferSharedPtr& frame)
{
    std::lock_guard lock(displayMutex_);
    // The frame is kept as the last displayed one even when it could not be painted, so a later
    // repaint tries it again.
    PaintFrame(*frame);
    lastDisplayed_ = frame;
}

void FramePainter::PaintLiveControl() noexcept
{
    try {
        // A repaint from the host's paint handler is skipped while another thread holds the lock,
        // rather than waiting for it.
        std::unique_lock lock(displayMutex_, std::try_to_lock);
        if (lock.owns_lock() && lastDisplayed_)
            PaintFrame(*lastDisplayed_);
    } catch (...) {
        // A repaint is a courtesy to the host's paint handler: it never fails.
    }
}

void FramePainter::OverlayRefresh(Platform::Surface overlay)
{
    std::lock_guard lock(overlayMutex_);
    overlay_ = std::move(overlay);
}

Platform::Surface FramePainter::MakeOverlay(const Size& output)
{
    const auto window = GetLiveWindow().lock();
    if (window == nullptr)
        throw InvalidOperationException(L"Cannot draw overlay when LiveControl property is not set.");
    const Platform::Rect client = window->GetClientRect();
    // The overlay takes the picture's placed size for the current client area and is filled with
    // kMagenta, the colour PaintFrame's blit treats as transparent, so only what the host draws
    // shows.
    const Layout layout = PlaceFrame(output, ClientSide(client.Width()), ClientSide(client.Height()));
    return GuardAllocation(
        [&] { return Platform::Surface(layout.TargetWidth, layout.TargetHeight, Platform::kMagenta); });
}

BufferSharedPtr FramePainter::GetLastDisplayedFrame()
{
    std::lock_guard lock(displayMutex_);
    return lastDisplayed_;
}

void FramePainter::SetLastDisplayedFrame(BufferSharedPtr frame)
{
    std::lock_guard lock(displayMutex_);
    lastDisplayed_ = std::move(frame);
}

} // namespace CVynUSB3
