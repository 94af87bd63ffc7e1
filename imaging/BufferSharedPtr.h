#pragma once

#include "core/SharedPtr.h"
#include "imaging/BufferTracker.h"

#include <atomic>
#include <cstdint>

namespace CVynUSB3 {

class Buffer;
class BufferTracker;

// The counted owner of one frame buffer, shared by the queues, FIFOs, events
// and host handles of a video source. Copies share the buffer and its count;
// the holder that brings the count to 0 offers the buffer back to its pool
// through the tracker, and destroys it when there is no pool to take it.
// Counts change atomically, so copies may be made and released on any
// thread; one object must not be used by two threads at once.
class BufferSharedPtr {
public:
    BufferSharedPtr() noexcept = default;
    // Adopts a new buffer with count 1 (no count for none); tied to the
    // tracker's pool when one is given. When the count cannot be allocated
    // the buffer is destroyed and "Out of memory." raised.
    BufferSharedPtr(Buffer* buffer, const SharedPtr<BufferTracker>& tracker);
    BufferSharedPtr(const BufferSharedPtr& other) noexcept;
    BufferSharedPtr(BufferSharedPtr&& other) noexcept;
    BufferSharedPtr& operator=(const BufferSharedPtr& other) noexcept;
    BufferSharedPtr& operator=(BufferSharedPtr&& other) noexcept;
    // Releases the buffer, then drops the tracker reference.
    virtual ~BufferSharedPtr();

    // Lets go of the buffer: the last holder returns it to its pool, or
    // destroys it. The tracker reference stays until destruction or
    // reassignment.
    void Release() noexcept;

    Buffer* Get() const noexcept { return buffer_; }
    Buffer* operator->() const noexcept { return buffer_; }
    Buffer& operator*() const noexcept { return *buffer_; }
    explicit operator bool() const noexcept { return buffer_ != nullptr; }
    uint32_t UseCount() const noexcept;
    const SharedPtr<BufferTracker>& GetTracker() const noexcept { return tracker_; }

    // The same buffer.
    bool operator==(const BufferSharedPtr& other) const noexcept { return buffer_ == other.buffer_; }

private:
    void AddRef() noexcept;

    Buffer* buffer_ = nullptr;
    std::atomic<uint32_t>* count_ = nullptr;
    SharedPtr<BufferTracker> tracker_;
};

} // namespace CVynUSB3
