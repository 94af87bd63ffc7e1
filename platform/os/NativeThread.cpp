#include "platform/os/NativeThread.h"

#include "platform/os/Clock.h"
#include "platform/os/ThreadPriority.h"
#include "platform/os/Waitable.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace CVynUSB3::Platform {

// Shared by the owner and the running thread; the last of them frees it.
struct NativeThread::Run {
    std::function<void()> entry;
    std::mutex mutex;
    std::condition_variable changed;
    pid_t tid = 0;
    int baseNice = 0; // what priority levels of this thread and its children are relative to
    bool gateOpen = false;
    bool abandoned = false; // released before Resume: the entry never runs
    bool finished = false;
    WaitableEvent stop{false, false};
};

namespace {

thread_local NativeThread::Run* currentRun = nullptr;

// A library thread passes on its own base; any other thread is its own base.
int CurrentBaseNice() noexcept
{
    if (currentRun != nullptr)
        return currentRun->baseNice;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return nice == -1 && errno != 0 ? 0 : nice;
}

void* ThreadMain(void* argument)
{
    auto* handOver = static_cast<std::shared_ptr<NativeThread::Run>*>(argument);
    const std::shared_ptr<NativeThread::Run> run = std::move(*handOver);
    delete handOver;

    bool abandoned;
    {
        std::unique_lock lock(run->mutex);
        run->tid = gettid();
        run->changed.notify_all();
        run->changed.wait(lock, [&] { return run->gateOpen; });
        abandoned = run->abandoned;
    }
    if (!abandoned) {
        currentRun = run.get();
        try {
            run->entry();
        } catch (...) {
            // An error that escapes a thread body has nobody to go to; the
            // thread ends as if the body had returned.
        }
        currentRun = nullptr;
    }
    {
        std::lock_guard lock(run->mutex);
        run->finished = true;
    }
    run->changed.notify_all();
    return nullptr;
}

} // namespace

pid_t CurrentThreadId() noexcept
{
    return gettid();
}

std::unique_ptr<NativeThread> NativeThread::CreateSuspended(std::function<void()> entry, int& error)
{
    auto run = std::make_shared<Run>();
    run->entry = std::move(entry);
    run->baseNice = CurrentBaseNice();
    auto* handOver = new std::shared_ptr<Run>(run);
    pthread_t handle;
    error = pthread_create(&handle, nullptr, ThreadMain, handOver);
    if (error != 0) {
        delete handOver;
        return nullptr;
    }
    std::unique_ptr<NativeThread> thread;
    try {
        thread.reset(new NativeThread(run, handle));
    } catch (...) {
        // Let the held thread go without running anything, then report.
        {
            std::lock_guard lock(run->mutex);
            run->abandoned = true;
            run->gateOpen = true;
        }
        run->changed.notify_all();
        pthread_detach(handle);
        throw;
    }
    std::unique_lock lock(run->mutex);
    run->changed.wait(lock, [&] { return run->tid != 0; });
    return thread;
}

NativeThread::NativeThread(std::shared_ptr<Run> run, pthread_t handle) noexcept
    : run_(std::move(run)), handle_(handle)
{
}

NativeThread::~NativeThread()
{
    if (reaped_ || detached_)
        return;
    {
        std::lock_guard lock(run_->mutex);
        if (!run_->gateOpen) {
            run_->abandoned = true;
            run_->gateOpen = true;
        }
    }
    run_->changed.notify_all();
    Detach();
}

pid_t NativeThread::GetId() const noexcept
{
    return run_->tid;
}

bool NativeThread::IsCurrent() const noexcept
{
    return currentRun == run_.get();
}

void NativeThread::Resume() noexcept
{
    // The thread may destroy this object as soon as it runs: hold the run.
    const std::shared_ptr<Run> run = run_;
    {
        std::lock_guard lock(run->mutex);
        run->gateOpen = true;
    }
    run->changed.notify_all();
}

int NativeThread::SetName(std::string_view utf8) noexcept
{
    constexpr size_t kMaxNameBytes = 15;
    size_t length = std::min(utf8.size(), kMaxNameBytes);
    // Do not split a multi-byte character: back up over continuation bytes.
    if (length < utf8.size())
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    char name[kMaxNameBytes + 1] = {};
    utf8.copy(name, length);
    if (reaped_)
        return ESRCH;
    return pthread_setname_np(handle_, name);
}

int NativeThread::SetPriority(int32_t level) noexcept
{
    return ApplyThreadPriority(run_->tid, level, run_->baseNice);
}

WaitStatus NativeThread::Join(uint32_t ms, int& error)
{
    if (reaped_)
        return WaitStatus::Signalled;
    if (IsCurrent())
        return WaitStatus::TimedOut;
    {
        std::unique_lock lock(run_->mutex);
        const auto ended = [&] { return run_->finished; };
        if (ms >= kInfiniteWaitMs)
            run_->changed.wait(lock, ended);
        else if (!run_->changed.wait_until(lock, Deadline(ms).TimePoint(), ended))
            return WaitStatus::TimedOut;
    }
    if (detached_)
        return WaitStatus::Signalled;
    // The thread has left its entry; this only waits for it to return.
    error = pthread_join(handle_, nullptr);
    if (error != 0)
        return WaitStatus::Failed;
    reaped_ = true;
    return WaitStatus::Signalled;
}

void NativeThread::RequestStop() noexcept
{
    run_->stop.Set();
}

bool NativeThread::StopRequested() const noexcept
{
    return run_->stop.IsSet();
}

void NativeThread::Detach() noexcept
{
    if (reaped_ || detached_)
        return;
    pthread_detach(handle_);
    detached_ = true;
}

bool NativeThread::CurrentStopRequested() noexcept
{
    return currentRun != nullptr && currentRun->stop.IsSet();
}

bool NativeThread::WaitCurrentStopRequest(uint32_t ms) noexcept
{
    if (currentRun == nullptr) {
        if (ms >= kInfiniteWaitMs)
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    int error = 0;
    return currentRun->stop.Wait(ms, error) == WaitStatus::Signalled;
}

Waitable* NativeThread::CurrentStopEvent() noexcept
{
    return currentRun == nullptr ? nullptr : &currentRun->stop;
}

} // namespace CVynUSB3::Platform
