#include "imaging/BufferTracker.h"

namespace CVynUSB3 {

void BufferTracker::Detach()
{
    CVynUSB3::Lock lock(mutex_);
    pool_ = nullptr;
}

bool BufferTracker::ReturnBuffer(const BufferSharedPtr& frame) noexcept
{
    try {
        CVynUSB3::Lock lock(mutex_);
        return pool_ != nullptr && pool_->ReturnBuffer(frame);
    } catch (...) {
        // The lock could not be had: the frame is destroyed instead of kept.
        return false;
    }
}

} // namespace CVynUSB3
