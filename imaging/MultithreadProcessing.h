#pragma once

#include "core/Semaphore.h"
#include "core/String.h"
#include "core/Thread.h"
#include "core/WaitHandleSet.h"
#include "imaging/Buffer.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace CVynUSB3 {

// A fork/join pool: Process hands one part of a frame to each of N worker
// threads ("<name>_<i>") and returns when every part is done; then the raw
// frame's chunk part and flush fields go to the processed frame. Workers are
// made by Start (at each acquisition start) and ended by Stop. Start, Stop
// and Process are called by one thread at a time (the image thread's owner,
// then the image thread).
class MultithreadProcessing {
public:
    // workerCount of at least 1.
    MultithreadProcessing(const String& name, uint64_t workerCount);
    MultithreadProcessing(const MultithreadProcessing&) = delete;
    MultithreadProcessing& operator=(const MultithreadProcessing&) = delete;
    // Stops the workers.
    virtual ~MultithreadProcessing();

    // Ends any previous workers and starts the current count of new ones.
    // When one cannot start, those already started are stopped again and the
    // error is raised.
    virtual void Start();
    // Tells every worker to quit and waits for each without limit.
    virtual void Stop();
    // Converts the source into the destination with as many workers as the
    // frame is worth (PartsWorthFor; on the calling thread while no workers
    // run or the frame is worth one part), then copies
    // the source's chunk part into the destination's (its allocation is kept
    // when it fits), Flushed, PartialCounter and FlushedFrameNumber. A part
    // that fails makes Process raise that error (the lowest part's, when
    // several fail) once every part has ended; nothing is copied then.
    virtual void Process(const Buffer& source, Buffer& destination);

    // The count the next Start uses; at least 1, else an out-of-range error
    // naming "NumOfImageConversionThreads".
    uint64_t GetWorkerCount() const noexcept { return workerCount_; }
    void SetWorkerCount(uint64_t count);
    // The workers the last Start made (0 while stopped).
    uint64_t GetRunningWorkerCount() const noexcept { return workers_.size(); }
    const String& GetName() const noexcept { return name_; }
    int32_t GetPriority() const noexcept { return priority_; }

protected:
    // The work of part `index` of the running Process (0 ... parts - 1).
    virtual void ProcessPart(uint64_t index) = 0;
    // The parts the running Process is split into.
    uint64_t GetPartCount() const noexcept { return partCount_; }
    // How many parts the source's work is worth, at most `workers`: a small
    // frame wakes fewer workers (one part runs on the calling thread).
    virtual uint64_t PartsWorthFor(const Buffer& /*source*/, uint64_t workers) const noexcept { return workers; }
    const Buffer& GetSource() const noexcept { return *source_; }
    Buffer& GetDestination() const noexcept { return *destination_; }
    // Starts one worker's thread.
    virtual void StartWorker(Thread& worker) { worker.Start(); }

private:
    void WorkerLoop();
    void RunPart(uint64_t index) noexcept;
    // Waits for `count` parts to end, then rethrows the first error of a part.
    void Join(uint64_t count);

    const bool copyChunkPart_ = true;
    const int32_t priority_ = kThreadPriorityHighest;
    uint64_t workerCount_;
    String name_;
    std::vector<std::unique_ptr<Thread>> workers_;
    std::vector<std::unique_ptr<WaitHandleSet>> signals_; // per part: go, quit
    std::unique_ptr<Semaphore> completion_;
    std::vector<std::exception_ptr> errors_; // per part, written by its worker only
    std::atomic<int32_t> workerIndex_{-1};
    uint64_t partCount_ = 0;
    const Buffer* source_ = nullptr;
    Buffer* destination_ = nullptr;
};

} // namespace CVynUSB3
