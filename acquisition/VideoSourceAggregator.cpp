/*
 * Implements the frame-set slots and the aggregator that wires them to the heads. Each head's
 * signal calls a slot's Notify, which stores the frame in the shared FrameSyncStore and counts
 * every completed set. Host fetches wait on the slot's condition variable until the set count or
 * the abort count changes, then read the store's matched set. The constructor connects both slots
 * to every head, and Reset before start and AbortWaits after stop bracket an acquisition.
 */
#include "acquisition/VideoSourceAggregator.h"

#include "core/AllocationGuard.h"

#include <chrono>

namespace CVynUSB3 {

void VideoSourceAggregator::FrameSetSlot::Notify(IVideoSource* source, BufferPtr frame)
{
    bool completed = false;
    {
        const std::lock_guard lock(mutex_);
        // A set is counted only when Store returns true and the store then holds a full set.
        completed = store_.Store(source, frame) && store_.HasCompleteSet();
        if (completed)
            ++sets_;
    }
    // The notify comes after the mutex is released, so woken fetches need not block on it at once.
    if (completed)
        completed_.notify_all();
}

Array<BufferPtr> VideoSourceAggregator::FrameSetSlot::Fetch(uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (aborted_)
        return {};
    // A zero time-out skips the wait and returns whatever matched set the store holds now.
    if (timeoutMs != 0) {
        // An abort ends the wait even when a reset has followed by the time
        // the fetch looks.
        const uint64_t seen = sets_;
        const uint64_t abortsSeen = aborts_;
        ++waiters_;
        const bool woken = completed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                               [&] { return aborts_ != abortsSeen || sets_ != seen; });
        --waiters_;
        // If a set and an abort both arrive during one wait, the abort wins and the fetch returns
        // empty.
        if (!woken || aborts_ != abortsSeen)
            return {};
    }
    return store_.GetMatchedSet();
}

void VideoSourceAggregator::FrameSetSlot::Abort()
{
    {
        const std::lock_guard lock(mutex_);
        aborted_ = true;
        ++aborts_;
    }
    completed_.notify_all();
}

void VideoSourceAggregator::FrameSetSlot::Reset()
{
    const std::lock_guard lock(mutex_);
    // The counters stay, so a waiter that already saw an abort still returns empty.
    aborted_ = false;
    store_.Clear();
}

uint32_t VideoSourceAggregator::FrameSetSlot::GetWaiterCount()
{
    const std::lock_guard lock(mutex_);
    return waiters_;
}

VideoSourceAggregator::VideoSourceAggregator(const std::vector<Source>& sources, FrameSyncStore& rawStore,
                                             FrameSyncStore& processedStore)
    : sources_(GuardAllocation([&] { return sources; })), raw_(rawStore), processed_(processedStore)
{
    std::vector<IVideoSource*> heads;
    try {
        GuardAllocation([&] {
            for (const Source& source : sources_) {
                heads.push_back(source.source);
                source.processedFrames->Connect(&processed_);
                source.rawFrames->Connect(&raw_);
            }
        });
        rawStore.Init(heads);
        processedStore.Init(heads);
    } catch (...) {
        Disconnect();
        throw;
    }
}

VideoSourceAggregator::~VideoSourceAggregator()
{
    Disconnect();
}

void VideoSourceAggregator::Disconnect() noexcept
{
    for (const Source& source : sources_) {
        source.processedFrames->Disconnect(&processed_);
        source.rawFrames->Disconnect(&raw_);
    }
    // Clearing the list makes later calls, such as the destructor's, do nothing.
    sources_.clear();
}

void VideoSourceAggregator::Reset()
{
    raw_.Reset();
    processed_.Reset();
}

void VideoSourceAggregator::AbortWaits()
{
    raw_.Abort();
    processed_.Abort();
}

} // namespace CVynUSB3
