#include "acquisition/FrameQueue.h"

#include "core/AllocationGuard.h"
#include "core/Lock.h"
#include "core/StringUtils.h"
#include "imaging/BmpHeader.h"
#include "imaging/Buffer.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kSemaphoreMaximum = 0x7fffffff;
// Slots the FIFO makes room for in advance; a larger capacity grows on demand.
constexpr uint64_t kFifoSlotsReserved = 1024;

} // namespace

FrameQueue::FrameQueue(const String& name)
    : name_(name), fifoCount_(kSemaphoreMaximum, 0), waiters_(kSemaphoreMaximum, 0), wakes_(kSemaphoreMaximum, 0),
      burstSignal_(false, false)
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
    Lock waiter(waiterMutex_);
    Lock latest(latestMutex_);
    Lock burst(burstMutex_);
    latest_.Release();
    aborted_ = false;
    while (waiters_.Wait(0)) {
    }
    // Wakes a push is still releasing would outlive the reset.
    while (wakesInFlight_.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    wakes_.Reset();
    // A flush leaves the signal set for late readers; an armed burst keeps its state.
    if (burst_.Count() == 0)
        burstSignal_.Reset();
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
    // while the FIFO's reader takes frames in its own time. Each semaphore
    // is released after its mutex, so that a woken thread does not run
    // straight into a lock still held here.
    uint32_t wakes = 0;
    {
        Lock latest(latestMutex_);
        latest_ = frame;
        wakes = TakeRegistrations();
    }
    ReleaseWakes(wakes);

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

    Lock burst(burstMutex_);
    if (burstIndex_ < burst_.Count()) {
        burst_[burstIndex_] = frame;
        ++burstIndex_;
        if (burstIndex_ == burst_.Count())
            burstSignal_.Set();
    }
    return queued;
}

uint32_t FrameQueue::TakeRegistrations()
{
    uint32_t taken = 0;
    while (waiters_.Wait(0))
        ++taken;
    // Counted while the latest mutex is held: a waiter that timed out meanwhile
    // sees that its wake is on the way (WaitLatest).
    wakesInFlight_.fetch_add(taken, std::memory_order_relaxed);
    return taken;
}

void FrameQueue::ReleaseWakes(uint32_t wakes)
{
    if (wakes == 0)
        return;
    for (uint32_t i = 0; i < wakes; ++i)
        wakes_.Release();
    wakesInFlight_.fetch_sub(wakes, std::memory_order_release);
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
    {
        Lock waiter(waiterMutex_);
        waiters_.Release();
    }
    const bool woken = wakes_.Wait(ms);
    for (;;) {
        {
            Lock latest(latestMutex_);
            if (aborted_)
                return {};
            if (woken)
                return latest_;
            // Read before the semaphores: a wake counted as on its way is
            // either in the wake semaphore by then or still to come.
            const bool wakesOnTheWay = wakesInFlight_.load(std::memory_order_acquire) != 0;
            // A wake that came after the time-out but before the lock still
            // counts; without one the registration is taken back under the
            // same lock that converts registrations into wakes.
            if (wakes_.Wait(0))
                return latest_;
            if (waiters_.Wait(0) || !wakesOnTheWay)
                return {};
        }
        // A push took this registration and releases its wake right now.
        std::this_thread::yield();
    }
}

void FrameQueue::PrepareBurst(uint64_t n)
{
    Allocate(n);
    Array<BufferSharedPtr> armed(static_cast<size_t>(n));
    Lock burst(burstMutex_);
    burstIndex_ = 0;
    burstSignal_.Reset();
    std::swap(burst_, armed);
}

Array<BufferSharedPtr> FrameQueue::GetBurst(uint32_t ms)
{
    if (!burstSignal_.Wait(ms))
        return {};
    Lock burst(burstMutex_);
    if (aborted_)
        return {};
    return burst_;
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
    Lock waiter(waiterMutex_);
    Lock latest(latestMutex_);
    Lock burst(burstMutex_);
    aborted_ = true;
    // Released under the locks: a flush is rare, and the waiters it wakes
    // return empty without touching the latest frame.
    while (waiters_.Wait(0))
        wakes_.Release();
    // Left set, so that readers waiting now and later return at once (empty).
    burstSignal_.Set();
    std::swap(burst_, disarmed);
    burstIndex_ = 0;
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
