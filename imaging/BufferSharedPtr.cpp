/*
 * Implements the counted frame owner: the count lives in a separately allocated atomic shared by
 * all copies, AddRef and Release adjust it, and the last Release hands the buffer to the tracker's
 * pool or deletes buffer and count.
 */
#include "imaging/BufferSharedPtr.h"

#include "imaging/Buffer.h"
#include "imaging/BufferTracker.h"

#include <new>
#include <utility>

namespace CVynUSB3 {

BufferSharedPtr::BufferSharedPtr(Buffer* buffer, const SharedPtr<BufferTracker>& tracker) : tracker_(tracker)
{
    if (buffer == nullptr)
        return;
    // Allocated without throwing so the adopted buffer can be deleted before raising, leaving
    // nothing leaked.
    count_ = new (std::nothrow) std::atomic<uint32_t>(1);
    if (count_ == nullptr) {
        delete buffer;
        ThrowOutOfMemory();
    }
    buffer_ = buffer;
}

BufferSharedPtr::BufferSharedPtr(const BufferSharedPtr& other) noexcept
    : buffer_(other.buffer_), count_(other.count_), tracker_(other.tracker_)
{
    AddRef();
}

BufferSharedPtr::BufferSharedPtr(BufferSharedPtr&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)), count_(std::exchange(other.count_, nullptr)),
      tracker_(std::move(other.tracker_))
{
}

BufferSharedPtr& BufferSharedPtr::operator=(const BufferSharedPtr& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    buffer_ = other.buffer_;
    count_ = other.count_;
    tracker_ = other.tracker_;
    AddRef();
    return *this;
}

BufferSharedPtr& BufferSharedPtr::operator=(BufferSharedPtr&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    buffer_ = std::exchange(other.buffer_, nullptr);
    count_ = std::exchange(other.count_, nullptr);
    tracker_ = std::move(other.tracker_);
    return *this;
}

BufferSharedPtr::~BufferSharedPtr()
{
    Release();
}

void BufferSharedPtr::Release() noexcept
{
    if (buffer_ == nullptr)
        return;
    // Only the holder that brings the count to 0 decides the buffer's fate.
    if (count_->fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // A pool that keeps the buffer stores its own copy, counting from 1 again.
        const bool kept = tracker_ && tracker_->ReturnBuffer(*this);
        // When no pool kept it, buffer and count are freed together; a kept buffer keeps its count
        // block for the pool's copy.
        if (!kept) {
            delete buffer_;
            delete count_;
        }
    }
    // Cleared on every path, so a second Release, or the destructor after an explicit Release,
    // does nothing.
    buffer_ = nullptr;
    count_ = nullptr;
}

uint32_t BufferSharedPtr::UseCount() const noexcept
{
    return count_ == nullptr ? 0 : count_->load(std::memory_order_acquire);
}

void BufferSharedPtr::AddRef() noexcept
{
    // Relaxed suffices: the caller already holds a reference, so the count cannot reach 0
    // meanwhile; the acq_rel decrement in Release orders the final teardown.
    if (count_ != nullptr)
        count_->fetch_add(1, std::memory_order_relaxed);
}

} // namespace CVynUSB3
