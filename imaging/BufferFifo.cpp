/*
 * Keeps a bounded queue of shared frame handles and its settings under one mutex; Push evicts the
 * oldest entry when the size reaches capacity, and SetCapacity and Clear reset both contents and
 * overrun count.
 */
#include "imaging/BufferFifo.h"

#include "core/Exception.h"
#include "core/Lock.h"

namespace CVynUSB3 {

bool BufferFifo::GetEnabled() const
{
    Lock lock(mutex_);
    return enabled_;
}

void BufferFifo::SetEnabled(bool enabled)
{
    Lock lock(mutex_);
    enabled_ = enabled;
}

uint64_t BufferFifo::GetCapacity() const
{
    Lock lock(mutex_);
    return capacity_;
}

void BufferFifo::SetCapacity(uint64_t n)
{
    Lock lock(mutex_);
    if (capacityLocked_)
        throw Exception(L"Unable to change capacity.");
    capacity_ = n;
    overruns_ = 0;
    frames_.Clear();
}

void BufferFifo::SetCapacityLocked(bool locked)
{
    Lock lock(mutex_);
    capacityLocked_ = locked;
}

uint64_t BufferFifo::Size() const
{
    Lock lock(mutex_);
    return frames_.Size();
}

uint32_t BufferFifo::Overruns()
{
    Lock lock(mutex_);
    // Reading and clearing under one lock means an overrun counted by a concurrent Push lands in
    // this result or the next, never lost.
    const uint32_t overruns = overruns_;
    overruns_ = 0;
    return overruns;
}

void BufferFifo::Clear()
{
    Lock lock(mutex_);
    overruns_ = 0;
    frames_.Clear();
}

BufferPtr BufferFifo::Front() const
{
    Lock lock(mutex_);
    return frames_.IsEmpty() ? BufferPtr() : frames_.Front();
}

BufferPtr BufferFifo::Back() const
{
    Lock lock(mutex_);
    return frames_.IsEmpty() ? BufferPtr() : frames_.Back();
}

void BufferFifo::Pop()
{
    Lock lock(mutex_);
    if (!frames_.IsEmpty())
        frames_.PopFront();
}

void BufferFifo::Push(const BufferPtr& frame)
{
    Lock lock(mutex_);
    // With capacity 3 and 3 frames, the oldest is popped, the overrun counted and the new frame
    // appended, leaving 3.
    if (frames_.Size() == capacity_) {
        if (!frames_.IsEmpty())
            frames_.PopFront();
        ++overruns_;
    }
    frames_.PushBack(frame);
}

} // namespace CVynUSB3
