#pragma once

#include "device/TransferBuffer.h"
#include "platform/os/WakeWord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CVynUSB3 {

// A bounded ring of transfer buffers with a counting wait: the pool of one
// transfer thread, and the collector's ring of completed transfers. Put and
// Take may come from any threads; its mutex is a leaf lock.
class BufferRing {
public:
    explicit BufferRing(size_t capacity = 0);
    BufferRing(const BufferRing&) = delete;
    BufferRing& operator=(const BufferRing&) = delete;

    // Takes the buffer when there is room; otherwise the caller keeps it
    // and false is returned.
    bool Put(TransferBufferPtr& buffer);
    // Waits for room, in slices of `sliceMs`, until `stop` is set or the ring
    // is aborted; then as Put. Without `announce` a waiting taker is not
    // woken for it (a full ring always wakes it): the putting thread calls
    // Announce before it next waits for anything, so that buffers that come
    // in a row cost the taker one wake-up, not one each.
    bool PutWaiting(TransferBufferPtr& buffer, const std::atomic<bool>& stop, uint32_t sliceMs,
                    bool announce = true);
    // Wakes a waiting taker for the buffers put without announcing them.
    void Announce();
    // The oldest buffer, waiting up to `ms` for one; null on time-out and
    // after Abort.
    TransferBufferPtr Take(uint32_t ms);
    TransferBufferPtr TryTake() { return Take(0); }
    // The buffer put last, at once; null when there is none or after Abort.
    // For a pool, whose buffers are alike: the one that came back last is
    // the likeliest to be still in the processor's caches.
    TransferBufferPtr TryTakeNewest();
    // Ends every wait at once, now and later, until Reset.
    void Abort();
    bool IsAborted() const;
    // Empties the ring (its buffers destroyed) with room for `capacity`.
    void Reset(size_t capacity);

    size_t Count() const;
    size_t Capacity() const;

private:
    mutable std::mutex mutex_;
    Platform::WakeWord filled_;
    Platform::WakeWord drained_;
    std::vector<TransferBufferPtr> slots_;
    size_t read_ = 0;
    size_t count_ = 0;
    size_t unannounced_ = 0;
    bool aborted_ = false;
};

} // namespace CVynUSB3
