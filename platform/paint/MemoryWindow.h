#pragma once

#include "platform/paint/LiveWindow.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CVynUSB3::Platform {

// A live window in memory, for tests and headless hosts: its front surface
// is what it shows, and its host pumps the requests when it likes.
class MemoryWindow final : public LiveWindow {
public:
    MemoryWindow(int32_t width, int32_t height, Color background = 0);

    // As a user resizing the window.
    void SetClientSize(int32_t width, int32_t height) { ResizeClient(width, height); }
    // Applies the erasures and returns every request since the last pump.
    std::vector<Invalidation> Pump() { return TakeInvalidations(); }
    // Waits up to ms for a request to arrive since the last wait; true when one did.
    bool WaitInvalidated(uint32_t ms);
    // A copy of what the window shows.
    Surface Snapshot();

private:
    void OnInvalidated() noexcept override;

    std::mutex wakeMutex_; // leaf
    std::condition_variable woken_;
    bool invalidated_ = false;
};

} // namespace CVynUSB3::Platform
