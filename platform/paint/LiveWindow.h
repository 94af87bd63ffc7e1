#pragma once

#include "platform/paint/Geometry.h"
#include "platform/paint/Surface.h"

#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Platform {

// The front surface of a live window, held with the window's surface lock.
class LockedSurface {
public:
    LockedSurface(std::mutex& mutex, Surface& surface) : lock_(mutex), surface_(&surface) {}
    Surface& operator*() const noexcept { return *surface_; }
    Surface* operator->() const noexcept { return surface_; }

private:
    std::unique_lock<std::mutex> lock_;
    Surface* surface_;
};

// One request to show part of the client area; with Erase, its pixels are
// first set to the window's background.
struct Invalidation {
    Rect Area;
    bool Erase = false;
    friend bool operator==(const Invalidation&, const Invalidation&) = default;
};

// A host window that live painting draws into: a client area, a front
// surface of the client's size that the window shows, and invalidation of
// the parts that changed. The host owns the window through a shared_ptr;
// a painter keeps only a LiveWindowHandle and locks it for each paint, so a
// window the host has let go of is never reached.
//
// Invalidate only records the request and wakes whatever shows the window
// (its own thread, or its host's pump): it never blocks on that and never
// runs host code in the caller.
class LiveWindow {
public:
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;
    virtual ~LiveWindow() = default;

    // (0, 0, width, height) of the client area; empty once the window closed.
    Rect GetClientRect() const;
    // The painter draws here, then invalidates what it drew. The surface may
    // be resized between two locks: draw within its own bounds.
    LockedSurface LockFrontSurface() { return LockedSurface(surfaceMutex_, front_); }
    // Parts outside the client area are ignored.
    void Invalidate(const Rect& area, bool erase) noexcept;
    Color GetBackground() const noexcept { return background_; }

protected:
    LiveWindow(int32_t width, int32_t height, Color background);

    // For whatever shows the window: a new client size (the front surface is
    // cleared to the background and wholly invalidated).
    void ResizeClient(int32_t width, int32_t height);
    // The requests since the last call, in order, after applying their
    // erasures to the front surface. Picture requests are merged into one.
    std::vector<Invalidation> TakeInvalidations();
    // Called by Invalidate after recording; must not block.
    virtual void OnInvalidated() noexcept {}

private:
    void RecordLocked(const Invalidation& request);

    const Color background_;
    mutable std::mutex surfaceMutex_; // taken before pendingMutex_
    Surface front_;
    mutable std::mutex pendingMutex_; // leaf
    int32_t width_;
    int32_t height_;
    std::vector<Invalidation> pending_;
    Rect shown_;       // union of the picture requests
    bool all_ = false; // every pixel to be shown (requests lost or too many)
};

using LiveWindowHandle = std::weak_ptr<LiveWindow>;

} // namespace CVynUSB3::Platform
