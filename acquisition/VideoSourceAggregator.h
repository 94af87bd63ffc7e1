#pragma once

#include "acquisition/FrameSyncStore.h"
#include "acquisition/IVideoSource.h"
#include "core/Array.h"
#include "imaging/BufferPtr.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace CVynUSB3 {

// Pairs the frames of several camera heads that were taken together (the
// same 8-bit frame id), once for processed frames and once for raw frames,
// and hands each completed set to the host's fetches.
//
// Threads: each slot's Notify runs on the thread that delivers its frames
// (the collector for raw frames, under the dispatch mutex; a head's image
// thread for processed ones); fetches on host threads; Reset and AbortWaits
// on the thread that switches acquisition. Each slot has its own mutex
// (docs/threads.md), under which nothing but frame releases happen; fetches
// wait with it released.
class VideoSourceAggregator {
public:
    // A head as the aggregator sees it: its identity in the frame slots and
    // the two signals the aggregator connects to.
    struct Source {
        IVideoSource* source = nullptr;
        IVideoSource::Signal* processedFrames = nullptr;
        IVideoSource::Signal* rawFrames = nullptr;
    };

    // One kind of frame: the store of the heads' recent frames (owned by the
    // camera) and the last completed set.
    class FrameSetSlot final : public IVideoSource::Slot {
    public:
        explicit FrameSetSlot(FrameSyncStore& store) noexcept : store_(store) {}

        // Stores the frame; when it completes a set, wakes every waiting fetch.
        void Notify(IVideoSource* source, BufferPtr frame) override;
        // Time-out 0: the last set completed since the last reset (possibly
        // one returned before), empty when none. Otherwise the next set
        // completed within the time-out, or empty. Empty after Abort until
        // Reset; never raises for a time-out or an abort.
        Array<BufferPtr> Fetch(uint32_t timeoutMs);
        // Every waiting fetch returns empty, and so does every later one
        // until Reset.
        void Abort();
        // No frames, no set, not aborted; the heads stay.
        void Reset();
        // Fetches waiting now.
        uint32_t GetWaiterCount();

    private:
        FrameSyncStore& store_;
        std::mutex mutex_;
        std::condition_variable completed_;
        bool aborted_ = false;
        // Sets completed and aborts since construction: a fetch waits for
        // either to change.
        uint64_t sets_ = 0;
        uint64_t aborts_ = 0;
        uint32_t waiters_ = 0;
    };

    // Connects both slots to every head's signals and gives the stores the
    // heads in this order. The heads must stay until this goes, or until
    // Disconnect.
    VideoSourceAggregator(const std::vector<Source>& sources, FrameSyncStore& rawStore,
                          FrameSyncStore& processedStore);
    ~VideoSourceAggregator();
    VideoSourceAggregator(const VideoSourceAggregator&) = delete;
    VideoSourceAggregator& operator=(const VideoSourceAggregator&) = delete;

    // The slots leave the heads' signals (not while frames are delivered);
    // also done by the destructor. Later calls do nothing.
    void Disconnect() noexcept;

    Array<BufferPtr> FetchFrames(uint32_t timeoutMs) { return processed_.Fetch(timeoutMs); }
    Array<BufferPtr> FetchRawFrames(uint32_t timeoutMs) { return raw_.Fetch(timeoutMs); }
    // At acquisition start, before the heads start: raw, then processed.
    void Reset();
    // At acquisition stop, after the heads stopped: raw, then processed.
    void AbortWaits();
    FrameSetSlot& GetProcessedSlot() noexcept { return processed_; }
    FrameSetSlot& GetRawSlot() noexcept { return raw_; }

private:
    std::vector<Source> sources_;
    FrameSetSlot raw_;
    FrameSetSlot processed_;
};

} // namespace CVynUSB3
