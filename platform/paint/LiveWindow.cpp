/*
 * Records painters' invalidation requests under a leaf lock and hands them, with their erasures
 * applied, to whatever shows the window. Erase requests are kept one by one in arrival order,
 * picture requests are merged into one bounding rectangle, and all_ stands in for both after an
 * overflow or a resize. Resizing and taking requests lock surfaceMutex_ before pendingMutex_, so
 * the surface and the recorded client size change together.
 */
#include "platform/paint/LiveWindow.h"

#include <algorithm>
#include <new>

namespace CVynUSB3::Platform {
namespace {

// Beyond this many distinct erasures pending, nothing is showing the window:
// the requests are dropped and the next show takes the whole surface.
constexpr size_t kMostPendingErasures = 16;

// Empty rectangles are skipped so their coordinates cannot stretch the bounds; e.g. (0,0,0,0)
// joined with (5,5,10,10) gives (5,5,10,10).
Rect Union(const Rect& a, const Rect& b) noexcept
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom)};
}

} // namespace

LiveWindow::LiveWindow(int32_t width, int32_t height, Color background)
    : background_(background), front_(width, height, background), width_(front_.Width()), height_(front_.Height())
{
    pending_.reserve(kMostPendingErasures);
}

Rect LiveWindow::GetClientRect() const
{
    // ResizeClient writes the size under this lock.
    std::lock_guard lock(pendingMutex_);
    return Rect{0, 0, width_, height_};
}

void LiveWindow::Invalidate(const Rect& area, bool erase) noexcept
{
    {
        std::lock_guard lock(pendingMutex_);
        const Rect inside = Intersect(area, Rect{0, 0, width_, height_});
        if (inside.IsEmpty())
            return;
        RecordLocked(Invalidation{inside, erase});
    }
    // Called after the lock is released, so an override never runs under pendingMutex_.
    OnInvalidated();
}

void LiveWindow::RecordLocked(const Invalidation& request)
{
    if (!request.Erase) {
        shown_ = Union(shown_, request.Area);
        return;
    }
    // An identical erasure already pending would clear the same pixels again.
    if (std::find(pending_.begin(), pending_.end(), request) != pending_.end())
        return;
    // The seventeenth distinct erasure clears the list and sets all_; later requests still record,
    // but all_ wins at the next take.
    if (pending_.size() >= kMostPendingErasures) {
        pending_.clear();
        all_ = true;
        return;
    }
    pending_.push_back(request); // never allocates: reserved
}

void LiveWindow::ResizeClient(int32_t width, int32_t height)
{
    std::lock_guard surfaceLock(surfaceMutex_);
    front_.Resize(width, height, background_);
    std::lock_guard lock(pendingMutex_);
    width_ = front_.Width();
    height_ = front_.Height();
    pending_.clear();
    shown_ = Rect{};
    all_ = true;
}

std::vector<Invalidation> LiveWindow::TakeInvalidations()
{
    std::vector<Invalidation> taken;
    // Room for every pending erasure plus the merged picture request, reserved before any lock is
    // taken.
    taken.reserve(kMostPendingErasures + 1);
    std::lock_guard surfaceLock(surfaceMutex_);
    std::lock_guard lock(pendingMutex_);
    if (all_) {
        // Erase is false here, so only the take that follows a resize clears the surface; requests
        // dropped by an overflow erase nothing.
        taken.push_back(Invalidation{front_.Bounds(), false});
    } else {
        taken = pending_;
        // The merged picture request goes after every erasure, so a consumer working in order
        // clears before it shows.
        if (!shown_.IsEmpty())
            taken.push_back(Invalidation{shown_, false});
    }
    for (const Invalidation& request : taken)
        if (request.Erase)
            front_.Fill(request.Area, background_);
    pending_.clear();
    shown_ = Rect{};
    all_ = false;
    return taken;
}

} // namespace CVynUSB3::Platform
