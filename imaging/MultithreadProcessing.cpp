/*
 * Runs a frame conversion as a fork/join over worker threads. Start makes one thread and one
 * two-event wait set per worker. Process sets the go event of the parts it needs and waits on a
 * shared semaphore until each started part has released it. Stop sets every quit event and joins
 * the threads. Workers claim their part index from an atomic counter when they first run. A part's
 * exception waits in its errors_ slot until the calling thread rethrows it after the join.
 */
#include "imaging/MultithreadProcessing.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/Runnable.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <utility>

namespace CVynUSB3 {
namespace {

constexpr uint32_t kNoLimitMs = 0x7fffffff;
// Index 0 and 1 of each worker's two-handle WaitHandleSet; WaitAny reports which of them fired.
constexpr size_t kGo = 0;
constexpr size_t kQuit = 1;

// Drops the frames of a Process however it ends.
class FramesHeld {
public:
    // Points the source_ and destination_ members at this call's frames; the destructor nulls them
    // again, also when a part's error unwinds Process.
    FramesHeld(const Buffer*& source, Buffer*& destination, const Buffer& s, Buffer& d) noexcept
        : source_(source), destination_(destination)
    {
        source_ = &s;
        destination_ = &d;
    }
    ~FramesHeld()
    {
        source_ = nullptr;
        destination_ = nullptr;
    }
    FramesHeld(const FramesHeld&) = delete;
    FramesHeld& operator=(const FramesHeld&) = delete;

private:
    const Buffer*& source_;
    Buffer*& destination_;
};

} // namespace

MultithreadProcessing::MultithreadProcessing(const String& name, uint64_t workerCount) : name_(name)
{
    SetWorkerCount(workerCount);
}

MultithreadProcessing::~MultithreadProcessing()
{
    try {
        Stop();
    } catch (...) {
        // A worker that cannot be joined is let go by its Thread.
    }
}

void MultithreadProcessing::SetWorkerCount(uint64_t count)
{
    // The upper bound keeps every index below INT32_MAX, so the %d thread-name suffix and the
    // int32 claim counter in WorkerLoop cannot overflow.
    if (count == 0 || count > static_cast<uint64_t>(INT32_MAX))
        throw ArgumentOutOfRangeException(L"NumOfImageConversionThreads");
    workerCount_ = count;
}

void MultithreadProcessing::Start()
{
    // Stopping first means a second Start without a Stop leaves no old thread waiting on a signal
    // that is about to be discarded.
    Stop();
    const uint64_t count = workerCount_;
    GuardAllocation([&] {
        completion_ = std::make_unique<Semaphore>(static_cast<uint32_t>(count), 0);
        errors_.assign(count, nullptr);
        signals_.reserve(count);
        workers_.reserve(count);
    });
    try {
        for (uint64_t i = 0; i < count; ++i) {
            signals_.push_back(GuardAllocation([] { return std::make_unique<WaitHandleSet>(2); }));
            const FunctionRunnable body([this] { WorkerLoop(); });
            workers_.push_back(GuardAllocation([&] {
                return std::make_unique<Thread>(body, priority_, StringUtils::Format(L"%s_%d", name_.CStr(), static_cast<int32_t>(i)));
            }));
        }
        // Reset before any thread starts: the previous run left the counter at its last index, and
        // the new workers' increments must yield 0, 1, ... count - 1.
        workerIndex_ = -1;
        for (uint64_t i = 0; i < count; ++i) {
            signals_[i]->ResetAll();
            StartWorker(*workers_[i]);
        }
    } catch (...) {
        Stop();
        throw;
    }
}

void MultithreadProcessing::Stop()
{
    for (const auto& signal : signals_)
        signal->Set(kQuit);
    for (const auto& worker : workers_)
        worker->Join(kNoLimitMs);
    workers_.clear();
    signals_.clear();
}

void MultithreadProcessing::Process(const Buffer& source, Buffer& destination)
{
    const FramesHeld held(source_, destination_, source, destination);
    // With 4 workers, PartsWorthFor giving 0 clamps to 1 (run inline) and 9 clamps to 4; only
    // signals 0 ... partCount_ - 1 are set, so any extra workers stay idle.
    partCount_ = workers_.empty() ? 1 : std::clamp<uint64_t>(PartsWorthFor(source, workers_.size()), 1, workers_.size());
    if (partCount_ == 1) {
        ProcessPart(0);
    } else {
        // Cleared so that a slot left by an earlier Process, whose Join stopped at a lower part's
        // error, is not rethrown now.
        for (auto& error : errors_)
            error = nullptr;
        uint64_t started = 0;
        try {
            for (; started < partCount_; ++started)
                signals_[started]->Set(kGo);
        } catch (...) {
            // The parts already under way still use the frames.
            Join(started);
            throw;
        }
        Join(partCount_);
    }
    if (copyChunkPart_)
        destination.CopyChunkPart(source);
    destination.SetFlushed(source.GetFlushed());
    destination.SetPartialCounter(source.GetPartialCounter());
    destination.SetFlushedFrameNumber(source.GetFlushedFrameNumber());
}

void MultithreadProcessing::Join(uint64_t count)
{
    // Each RunPart releases once, so count waits mean count parts have ended, in any order; only
    // then are the errors_ slots read.
    for (uint64_t i = 0; i < count; ++i)
        completion_->Wait(kNoLimitMs);
    for (uint64_t i = 0; i < count; ++i)
        if (errors_[i] != nullptr)
            std::rethrow_exception(std::exchange(errors_[i], nullptr));
}

void MultithreadProcessing::WorkerLoop()
{
    // Parts go to workers in the order they start, whatever their names.
    const int32_t taken = ++workerIndex_;
    if (taken < 0 || static_cast<size_t>(taken) >= signals_.size())
        return; // cannot happen: as many workers as parts
    const auto index = static_cast<uint64_t>(taken);
    WaitHandleSet& signal = *signals_[index];
    for (;;) {
        size_t which = kQuit;
        try {
            // A false return (nothing fired within the limit) just waits again.
            if (!signal.WaitAny(which, kNoLimitMs))
                continue;
        } catch (...) {
            return; // a failed wait ends the worker, as quit does
        }
        if (which == kQuit)
            return;
        RunPart(index);
    }
}

void MultithreadProcessing::RunPart(uint64_t index) noexcept
{
    try {
        ProcessPart(index);
    } catch (...) {
        errors_[index] = std::current_exception();
    }
    // Always: Process waits for every part.
    try {
        completion_->Release();
    } catch (...) {
        // Cannot fail below the maximum, which N releases never pass.
    }
}

} // namespace CVynUSB3
