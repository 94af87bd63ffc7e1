#pragma once

#include "core/Lock.h"
#include "core/Mutex.h"

namespace CVynUSB3 {

class BufferSharedPtr;

// What a pool of frames offers its buffers: taking one back when its last
// holder lets go. Called under the pool's tracker lock.
class IBufferPool {
public:
    // True when the pool keeps the frame (it stores its own copy); false
    // when the caller is to destroy it.
    virtual bool ReturnBuffer(const BufferSharedPtr& frame) noexcept = 0;

protected:
    ~IBufferPool() = default;
};

// The back link from the buffers of one pool generation to their pool. A
// pool that is reallocated or flushed detaches its tracker: from then on its
// old buffers are destroyed when released, never stored into a pool that is
// being torn down (the take-back and Detach share the tracker's lock).
class BufferTracker {
public:
    explicit BufferTracker(IBufferPool* pool) noexcept : pool_(pool) {}
    BufferTracker(const BufferTracker&) = delete;
    BufferTracker& operator=(const BufferTracker&) = delete;
    virtual ~BufferTracker() = default;

    CVynUSB3::Lock Lock() { return CVynUSB3::Lock(mutex_); }
    void Detach();
    // Hands the frame to the pool when one is attached; false when detached.
    bool ReturnBuffer(const BufferSharedPtr& frame) noexcept;
    // Whether a pool is attached; meaningful to a caller holding the lock.
    bool IsAttached() const noexcept { return pool_ != nullptr; }

private:
    Mutex mutex_;
    IBufferPool* pool_;
};

} // namespace CVynUSB3
