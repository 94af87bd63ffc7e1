/*
 * Implements a bounded FIFO of transfer buffers guarded by one mutex, with filled_ waking takers
 * and drained_ waking putters. Entries occupy slots read_ through read_ + count_ - 1, modulo the
 * capacity. Putters append at the end, Take removes at read_ and TryTakeNewest removes at the end.
 * Abort makes every wait and take return empty until Reset.
 */
#include "device/BufferRing.h"

namespace CVynUSB3 {

BufferRing::BufferRing(size_t capacity)
{
    slots_.resize(capacity);
}

bool BufferRing::Put(TransferBufferPtr& buffer)
{
    {
        std::lock_guard lock(mutex_);
        // This test also stops a ring of capacity 0 before the modulo below.
        if (count_ >= slots_.size())
            return false;
        // The free slot follows the last entry: with capacity 4, read_ 3 and count_ 2, the buffer
        // goes into slot (3 + 2) % 4 = 1.
        slots_[(read_ + count_) % slots_.size()] = std::move(buffer);
        ++count_;
    }
    filled_.Wake();
    return true;
}

bool BufferRing::PutWaiting(TransferBufferPtr& buffer, const std::atomic<bool>& stop, uint32_t sliceMs,
                            bool announce)
{
    {
        std::unique_lock lock(mutex_);
        auto roomOrEnd = [&] { return aborted_ || count_ < slots_.size(); };
        if (!roomOrEnd()) {
            // Only the taker makes room: it must not sleep on what it was not told.
            unannounced_ = 0;
            filled_.Wake();
            // Await returns false when a slice passes without room, and only then is stop read, so
            // a set stop ends the wait within about sliceMs.
            while (!drained_.Await(lock, Platform::Deadline(sliceMs), roomOrEnd))
                if (stop.load())
                    return false;
        }
        // Checked again because the wait also ends on Abort.
        if (aborted_ || count_ >= slots_.size())
            return false;
        slots_[(read_ + count_) % slots_.size()] = std::move(buffer);
        ++count_;
        if (!announce) {
            ++unannounced_;
            return true;
        }
        unannounced_ = 0;
    }
    filled_.Wake();
    return true;
}

void BufferRing::Announce()
{
    {
        std::lock_guard lock(mutex_);
        if (unannounced_ == 0)
            return;
        unannounced_ = 0;
    }
    filled_.Wake();
}

TransferBufferPtr BufferRing::Take(uint32_t ms)
{
    std::unique_lock lock(mutex_);
    if (!filled_.Await(lock, Platform::Deadline(ms), [this] { return aborted_ || count_ > 0; }) || aborted_)
        return nullptr;
    TransferBufferPtr buffer = std::move(slots_[read_]);
    read_ = (read_ + 1) % slots_.size();
    --count_;
    lock.unlock();
    drained_.Wake();
    return buffer;
}

TransferBufferPtr BufferRing::TryTakeNewest()
{
    std::unique_lock lock(mutex_);
    if (aborted_ || count_ == 0)
        return nullptr;
    --count_;
    // After the decrement the newest entry sits at read_ + count_; read_ stays as it is.
    TransferBufferPtr buffer = std::move(slots_[(read_ + count_) % slots_.size()]);
    lock.unlock();
    drained_.Wake();
    return buffer;
}

void BufferRing::Abort()
{
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    filled_.Wake();
    drained_.Wake();
}

bool BufferRing::IsAborted() const
{
    std::lock_guard lock(mutex_);
    return aborted_;
}

void BufferRing::Reset(size_t capacity)
{
    // The old buffers move into old and are destroyed when it goes out of scope, after the mutex
    // has been released.
    std::vector<TransferBufferPtr> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(slots_);
        slots_.resize(capacity);
        read_ = 0;
        count_ = 0;
        unannounced_ = 0;
        aborted_ = false;
    }
}

size_t BufferRing::Count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

size_t BufferRing::Capacity() const
{
    std::lock_guard lock(mutex_);
    return slots_.size();
}

} // namespace CVynUSB3
