/*
 * Turns each invalidation into a flag and a condition-variable notify, so a host thread can wait
 * for requests rather than poll Pump.
 */
#include "platform/paint/MemoryWindow.h"

#include <chrono>

namespace CVynUSB3::Platform {

MemoryWindow::MemoryWindow(int32_t width, int32_t height, Color background) : LiveWindow(width, height, background)
{
}

bool MemoryWindow::WaitInvalidated(uint32_t ms)
{
    std::unique_lock lock(wakeMutex_);
    const bool woken = woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return invalidated_; });
    // Cleared even on timeout, so the next wait counts only later requests.
    invalidated_ = false;
    return woken;
}

Surface MemoryWindow::Snapshot()
{
    return *LockFrontSurface();
}

void MemoryWindow::OnInvalidated() noexcept
{
    {
        std::lock_guard lock(wakeMutex_);
        invalidated_ = true;
    }
    woken_.notify_all();
}

} // namespace CVynUSB3::Platform
