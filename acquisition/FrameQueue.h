#pragma once

#include "core/Array.h"
#include "core/Mutex.h"
#include "core/Semaphore.h"
#include "core/SharedPtr.h"
#include "core/String.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/BufferTracker.h"
#include "imaging/FrameRing.h"
#include "imaging/ImageDescriptor.h"
#include "platform/os/WakeWord.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace CVynUSB3 {

// One kind of frame of a video source (raw frames, or converted ones) on its
// way from one producer thread to its readers:
// - a pool of preallocated page-locked buffers, to which every buffer returns
//   when its last holder lets go (the one returned last is handed out first);
// - a short FIFO handing every frame, in order, to the one consumer thread
//   downstream;
// - the latest-frame slot with its waiters, for the host's get-image calls;
// - the burst, an armed array that collects the next n frames.
//
// Threads: Push and GetFreeBuffer on the producer, WaitNext on the consumer,
// WaitLatest, PrepareBurst, GetBurst and Allocate on any host thread,
// ReturnBuffer wherever a buffer's last holder lets go; Reallocate and Flush
// by the owner (start and stop), also while the others run.
//
// Locks (docs/threads.md): the pool mutex, then a tracker's lock; the FIFO
// mutex alone; the latest and burst mutexes in that order. No wait is made
// holding any of them, and Allocate makes its buffers holding none, so that
// growing the pool never holds up the producer.
//
// A host's wait for the latest frame ends empty at a flush that comes while
// it waits, else at the first frame pushed after it began into a queue that
// is not flushed: a wait begun while the queue is flushed is answered by the
// first frame after the next Reallocate (a stop and a start in between lose
// no wait), and late frames that the producer pushes after a flush answer
// none.
class FrameQueue final : public IBufferPool {
public:
    static constexpr uint64_t kInitialFifoCapacity = 1024;

    explicit FrameQueue(const String& name);
    // "VideoSource %d RawFrameQueue" and "VideoSource %d FrameQueue": the
    // names of a head's raw and processed frame queues.
    static String RawQueueName(uint32_t head);
    static String ProcessedQueueName(uint32_t head);
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;
    // Flushes.
    ~FrameQueue();

    const String& GetName() const noexcept { return name_; }

    // Prepares an acquisition: a new pool generation of `count` buffers of
    // the descriptor (with its BMP header and the given palette when it is
    // not a raw one, and a chunk part of chunkBytes behind the chunk
    // header), an empty FIFO of fifoCapacity, no latest frame, nothing
    // aborted. Buffers of earlier generations are destroyed when released.
    void Reallocate(const ImageDescriptor& descriptor, uint64_t count, uint64_t fifoCapacity, uint64_t chunkBytes,
                    const Array<uint8_t>& chunkHeader, const Array<uint32_t>* palette);
    // Pool target := base count + n, filled at once while a pool exists;
    // calls do not add up. Surplus buffers are destroyed as they return.
    // The new buffers are made outside the queue's locks and handed to the
    // pool with its new sizes in one short step; after a start or a stop
    // meanwhile, the growth applies to the pool there is then.
    void Allocate(uint64_t n);
    // For tests: runs on the thread of each Allocate (PrepareBurst's too)
    // that grows a pool, holding no lock of the queue, before the new
    // buffers are made; a test holds it to keep an allocation in progress.
    // Set while no Allocate runs.
    void SetAllocationHook(std::function<void()> hook) { allocationHook_ = std::move(hook); }

    // A buffer for the next frame, restarted: from the pool, a new tracked
    // one beyond the count when the pool is empty, or one of no pool while
    // no pool exists (before the first acquisition, after a flush).
    BufferSharedPtr GetFreeBuffer();
    // Takes back a released buffer while the pool is short of its target.
    bool ReturnBuffer(const BufferSharedPtr& frame) noexcept override;

    // Hands a frame on: into the FIFO when it has room and is not aborted
    // (the answer), and always into the latest slot and the burst.
    bool Push(const BufferSharedPtr& frame);
    // The oldest frame of the FIFO, waiting for one; empty once flushed.
    BufferSharedPtr WaitNext();
    // 0 ms: the latest frame at once (possibly empty). Otherwise the newest
    // frame pushed after the call, or empty on time-out or flush.
    BufferSharedPtr WaitLatest(uint32_t ms);
    // The latest-frame and burst waits under way.
    uint32_t GetWaiterCount() const noexcept { return waiting_.load(std::memory_order_acquire); }

    // Arms the burst for the next n frames (and grows the pool by n).
    void PrepareBurst(uint64_t n);
    // The n frames of the armed burst in push order, once all arrived; the
    // same frames again until the next PrepareBurst. Empty on time-out or
    // after a flush.
    Array<BufferSharedPtr> GetBurst(uint32_t ms);

    // Stops the queue: the FIFO is emptied and refuses frames, the pool is
    // detached and emptied, every waiter and burst reader returns empty. The
    // latest frame stays until the next Reallocate.
    void Flush();

    // What the pool holds and aims at, and the FIFO's frames.
    uint64_t GetFreeCount() const;
    uint64_t GetTargetCount() const;
    uint64_t GetFifoSize() const;

private:
    // What every buffer of one pool generation is made of.
    struct FrameLayout {
        ImageDescriptor descriptor;
        // BMP-ready header bytes, none for raw frames.
        Array<uint8_t> headerBytes;
        uint64_t chunkBytes = 0;
        Array<uint8_t> chunkHeader;
    };

    static BufferSharedPtr NewBuffer(const FrameLayout& layout, const SharedPtr<BufferTracker>& tracker);
    static Array<BufferSharedPtr> NewBuffers(const FrameLayout& layout, uint64_t count,
                                             const SharedPtr<BufferTracker>& tracker);
    // Target := count; the free list resized and filled from `made`.
    // Holding the pool mutex and the tracker's lock; surplus buffers go to
    // `leftover` and new ones the pool has no room for stay in `made`, both
    // to be let go once the locks are released.
    void SizePool(uint64_t target, Array<BufferSharedPtr>& made, Array<BufferSharedPtr>& leftover);

    const String name_;

    // Pool, under the pool mutex and, while it has one, the tracker's lock
    // (ReturnBuffer holds only the latter).
    mutable Mutex poolMutex_;
    FrameLayout layout_;
    uint64_t baseCount_ = 0;
    uint64_t freeCount_ = 0;
    uint64_t targetCount_ = 0;
    Array<BufferSharedPtr> freeList_;
    SharedPtr<BufferTracker> tracker_;
    std::function<void()> allocationHook_;

    // FIFO, under the FIFO mutex.
    mutable Mutex fifoMutex_;
    uint64_t fifoCapacity_ = kInitialFifoCapacity;
    bool fifoAborted_ = false;
    FrameRing<BufferSharedPtr> fifo_;
    AbortableSemaphore fifoCount_;

    // Latest slot and burst. The flushed state and the count of flushes are
    // written under both mutexes, so either one is enough to read them; a
    // wait ends when the count moves on.
    bool aborted_ = false;
    uint64_t flushes_ = 0;
    std::atomic<uint32_t> waiting_{0};

    Mutex latestMutex_;
    BufferSharedPtr latest_;
    // Frames pushed while not flushed, the latest waiters' mark; woken after
    // each of them and at a flush.
    uint64_t framesPushed_ = 0;
    Platform::WakeWord framePushed_;

    Mutex burstMutex_;
    Array<BufferSharedPtr> burst_;
    uint64_t burstIndex_ = 0;
    // Woken when the armed burst fills and at a flush.
    Platform::WakeWord burstEnded_;
};

} // namespace CVynUSB3
