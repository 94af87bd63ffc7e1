#include "acquisition/FrameQueue.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"
#include "core/StringUtils.h"
#include "imaging/BmpHeader.h"
#include "imaging/Buffer.h"

#include <algorithm>
#include <utility>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kSemaphoreMaximum = 0x7fffffff;
// Slots the FIFO makes room for in advance; a larger capacity grows on demand.
constexpr uint64_t kFifoSlotsReserved = 1024;

// Counts a host's wait for as long as it lasts.
class CountedWait {
public:
    explicit CountedWait(std::atomic<uint32_t>& count) noexcept : count_(count)
    {
        count_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~CountedWait() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    CountedWait(const CountedWait&) = delete;
    CountedWait& operator=(const CountedWait&) = delete;

private:
    std::atomic<uint32_t>& count_;
};

// Sleeps with `held` released until `word` is woken or the deadline passes
// (false then, without sleeping once it has passed); `held` is held again on
// return. The waker changes what the sleeper looks at under that lock and
// wakes the word after it, so a change made after the sleeper's last look
// ends the sleep.
bool SleepReleased(Lock& held, Platform::WakeWord& word, const Platform::Deadline& deadline)
{
    const uint32_t seen = word.Current();
    held.Release();
    const bool woken = word.Sleep(seen, deadline);
    held.Acquire();
    return woken;
}

} // namespace

FrameQueue::FrameQueue(const String& name)
    : name_(name), fifoCount_(kSemaphoreMaximum, 0)
{
}

String FrameQueue::RawQueueName(uint32_t head)
{
    return StringUtils::Format(L"VideoSource %d RawFrameQueue", static_cast<int32_t>(head));
}

String FrameQueue::ProcessedQueueName(uint32_t head)
{
    return StringUtils::Format(L"VideoSource %d FrameQueue", static_cast<int32_t>(head));
}

FrameQueue::~FrameQueue()
{
    try {
        Flush();
    } catch (...) {
        // Nothing sensible is left to do with a failure while going away.
    }
}

BufferSharedPtr FrameQueue::NewBuffer(const FrameLayout& layout, const SharedPtr<BufferTracker>& tracker)
{
    Buffer* buffer = GuardAllocation([&] {
        return new Buffer(layout.descriptor, layout.headerBytes, static_cast<size_t>(layout.chunkBytes),
                          layout.chunkHeader);
    });
    return BufferSharedPtr(buffer, tracker);
}

Array<BufferSharedPtr> FrameQueue::NewBuffers(const FrameLayout& layout, uint64_t count,
                                              const SharedPtr<BufferTracker>& tracker)
{
    Array<BufferSharedPtr> made(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        made[i] = NewBuffer(layout, tracker);
    return made;
}

void FrameQueue::SizePool(uint64_t target, Array<BufferSharedPtr>& made, Array<BufferSharedPtr>& leftover)
{
    const uint64_t kept = std::min(freeCount_, target);
    if (target != freeList_.Count()) {
        Array<BufferSharedPtr> resized(static_cast<size_t>(target));
        for (uint64_t i = 0; i < kept; ++i)
            resized[i] = std::move(freeList_[i]);
        // The old list keeps the surplus, let go by the caller after the
        // locks: it offers itself back then and is refused (destroyed).
        leftover = std::move(freeList_);
        freeList_ = std::move(resized);
    }
    targetCount_ = target;
    freeCount_ = kept;
    for (uint64_t i = 0; i < made.Count() && freeCount_ < targetCount_; ++i) {
        freeList_[freeCount_] = std::move(made[i]);
        ++freeCount_;
    }
}

void FrameQueue::Reallocate(const ImageDescriptor& descriptor, uint64_t count, uint64_t fifoCapacity,
                            uint64_t chunkBytes, const Array<uint8_t>& chunkHeader, const Array<uint32_t>* palette)
{
    {
        // Let go after the locks, as Allocate does.
        Array<BufferSharedPtr> made;
        Array<BufferSharedPtr> leftover;
        Lock pool(poolMutex_);
        // The previous generation goes: its buffers are destroyed when released.
        const SharedPtr<BufferTracker> previous = std::move(tracker_);
        if (previous)
            previous->Detach();
        for (uint64_t i = 0; i < freeCount_; ++i)
            freeList_[i].Release();
        freeCount_ = 0;

        layout_.descriptor = descriptor;
        layout_.headerBytes =
            descriptor.Format == ImageFormat::Raw ? Array<uint8_t>() : BuildBmpHeader(descriptor, palette);
        layout_.chunkBytes = chunkBytes;
        layout_.chunkHeader = chunkHeader;
        baseCount_ = count;
        tracker_ = MakeShared<BufferTracker>(this);
        // A start fills the pool before its producer runs: nothing waits
        // for these, unlike Allocate's.
        made = NewBuffers(layout_, count, tracker_);
        Lock lock = tracker_->Lock();
        SizePool(count, made, leftover);
    }
    {
        Lock fifo(fifoMutex_);
        fifo_.Reserve(static_cast<size_t>(std::min(fifoCapacity, kFifoSlotsReserved)));
        fifoCount_.Reset();
        // A frame pushed while the last acquisition stopped is not the first
        // of this one.
        fifo_.Clear();
        fifoAborted_ = false;
        fifoCapacity_ = fifoCapacity;
    }
    // The waits under way stay: the first frame of this acquisition answers
    // the latest ones, and an armed burst keeps its state.
    Lock latest(latestMutex_);
    Lock burst(burstMutex_);
    latest_.Release();
    aborted_ = false;
}

void FrameQueue::Allocate(uint64_t n)
{
    // Making hundreds of page-locked buffers takes long: the producer must
    // not wait for it, or the frames behind it overflow its FIFO. So the
    // sizes are read, the buffers made holding no lock, and the pool takes
    // them with its new sizes in one short step.
    for (;;) {
        SharedPtr<BufferTracker> tracker;
        FrameLayout layout;
        uint64_t missing = 0;
        {
            Lock pool(poolMutex_);
            if (!tracker_) {
                // No pool yet (or a flushed one): only the sizes change.
                targetCount_ = baseCount_ + n;
                freeCount_ = std::min(freeCount_, targetCount_);
                return;
            }
            tracker = tracker_;
            Lock lock = tracker->Lock();
            const uint64_t target = baseCount_ + n;
            missing = target > freeCount_ ? target - freeCount_ : 0;
            if (missing != 0)
                layout = layout_;
        }
        if (missing != 0 && allocationHook_)
            allocationHook_();
        Array<BufferSharedPtr> made = NewBuffers(layout, missing, tracker);
        Array<BufferSharedPtr> leftover;
        Lock pool(poolMutex_);
        // A start or a stop came in between: these buffers belong to a pool
        // that is gone; start over from what is there now.
        if (!(tracker_ == tracker))
            continue;
        Lock lock = tracker->Lock();
        SizePool(baseCount_ + n, made, leftover);
        return;
    }
}

BufferSharedPtr FrameQueue::GetFreeBuffer()
{
    Lock pool(poolMutex_);
    if (tracker_) {
        Lock lock = tracker_->Lock();
        if (freeCount_ != 0) {
            --freeCount_;
            BufferSharedPtr frame = std::move(freeList_[freeCount_]);
            frame->Begin(0, 0);
            return frame;
        }
    }
    // An empty pool: a new buffer beyond the count (not counted as free).
    // No pool (never allocated, or flushed while the producer still runs):
    // a buffer of none, destroyed when released. Made without the tracker's
    // lock, so that releases on other threads go on meanwhile.
    return NewBuffer(layout_, tracker_);
}

bool FrameQueue::ReturnBuffer(const BufferSharedPtr& frame) noexcept
{
    if (!frame)
        return true;
    if (freeCount_ >= targetCount_ || freeCount_ >= freeList_.Count())
        return false;
    freeList_[freeCount_] = frame;
    ++freeCount_;
    return true;
}

bool FrameQueue::Push(const BufferSharedPtr& frame)
{
    // The host's waiters are woken first: they wait for this very frame,
    // while the FIFO's reader takes frames in its own time. Each wake and
    // semaphore comes after its mutex, so that a woken thread does not run
    // straight into a lock still held here.
    bool counted = false;
    {
        Lock latest(latestMutex_);
        latest_ = frame;
        // A late frame of a flushed queue ends no wait: the waits under way
        // are for the next acquisition's frames.
        counted = !aborted_;
        if (counted)
            ++framesPushed_;
    }
    if (counted)
        framePushed_.Wake();

    bool queued = false;
    {
        Lock fifo(fifoMutex_);
        if (!fifoAborted_ && fifo_.Size() < fifoCapacity_) {
            fifo_.PushBack(frame);
            queued = true;
        }
    }
    if (queued)
        fifoCount_.Release();

    bool filled = false;
    {
        Lock burst(burstMutex_);
        if (burstIndex_ < burst_.Count()) {
            burst_[burstIndex_] = frame;
            ++burstIndex_;
            filled = burstIndex_ == burst_.Count();
        }
    }
    if (filled)
        burstEnded_.Wake();
    return queued;
}

BufferSharedPtr FrameQueue::WaitNext()
{
    for (;;) {
        if (!fifoCount_.Wait(kInfiniteWait))
            return {};
        Lock fifo(fifoMutex_);
        if (fifoAborted_)
            return {};
        // A unit released by a push that a flush and a new start overtook
        // finds the FIFO empty: it stands for no frame.
        if (!fifo_.IsEmpty())
            return fifo_.PopFront();
    }
}

BufferSharedPtr FrameQueue::WaitLatest(uint32_t ms)
{
    if (ms == 0) {
        Lock latest(latestMutex_);
        return latest_;
    }
    const Platform::Deadline deadline(ms);
    Lock latest(latestMutex_);
    // Marks, not registrations: nothing a stop or a start does to the queue
    // can lose this wait, and a frame pushed at the very end of the time-out
    // still counts.
    const uint64_t flushesSeen = flushes_;
    const uint64_t framesSeen = framesPushed_;
    const CountedWait counted(waiting_);
    for (bool lastLook = false;; lastLook = !SleepReleased(latest, framePushed_, deadline)) {
        if (flushes_ != flushesSeen)
            return {};
        if (framesPushed_ != framesSeen)
            return latest_;
        if (lastLook)
            return {};
    }
}

void FrameQueue::PrepareBurst(uint64_t n)
{
    Allocate(n);
    Array<BufferSharedPtr> armed(static_cast<size_t>(n));
    Lock burst(burstMutex_);
    burstIndex_ = 0;
    std::swap(burst_, armed);
}

Array<BufferSharedPtr> FrameQueue::GetBurst(uint32_t ms)
{
    const Platform::Deadline deadline(ms);
    Lock burst(burstMutex_);
    // A flushed queue fills no burst until the next one is prepared.
    if (aborted_)
        return {};
    const uint64_t flushesSeen = flushes_;
    const CountedWait counted(waiting_);
    for (bool lastLook = false;; lastLook = !SleepReleased(burst, burstEnded_, deadline)) {
        if (flushes_ != flushesSeen)
            return {};
        if (burst_.Count() != 0 && burstIndex_ == burst_.Count())
            return burst_;
        if (lastLook)
            return {};
    }
}

void FrameQueue::Flush()
{
    fifoCount_.Abort();
    {
        Lock fifo(fifoMutex_);
        fifo_.Clear();
        fifoAborted_ = true;
    }
    {
        Lock pool(poolMutex_);
        const SharedPtr<BufferTracker> tracker = std::move(tracker_);
        if (tracker)
            tracker->Detach();
        for (uint64_t i = 0; i < freeCount_; ++i)
            freeList_[i].Release();
        freeCount_ = 0;
    }
    Array<BufferSharedPtr> disarmed;
    {
        Lock latest(latestMutex_);
        Lock burst(burstMutex_);
        aborted_ = true;
        ++flushes_;
        std::swap(burst_, disarmed);
        burstIndex_ = 0;
    }
    // Every wait under way returns empty, even if a new start has come by
    // the time it looks.
    framePushed_.Wake();
    burstEnded_.Wake();
}

uint64_t FrameQueue::GetFreeCount() const
{
    Lock pool(poolMutex_);
    if (!tracker_)
        return freeCount_;
    Lock lock = tracker_->Lock();
    return freeCount_;
}

uint64_t FrameQueue::GetTargetCount() const
{
    Lock pool(poolMutex_);
    return targetCount_;
}

uint64_t FrameQueue::GetFifoSize() const
{
    Lock fifo(fifoMutex_);
    return fifo_.Size();
}

} // namespace CVynUSB3
