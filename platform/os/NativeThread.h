#pragma once

#include "platform/os/KernelObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string_view>
#include <sys/types.h>

namespace CVynUSB3::Platform {

class Waitable;

// A pthread that starts held at a gate until Resume, so that its name and
// priority are in place before its entry runs. A thread is never cancelled or
// killed: an owner that gives up on it asks it to stop and detaches it, and
// everything the thread uses stays alive until it returns.
class NativeThread {
public:
    // Null with error set (an errno value) when the thread cannot be created.
    static std::unique_ptr<NativeThread> CreateSuspended(std::function<void()> entry, int& error);
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    // Never blocks: a thread still running is detached; one never resumed is
    // released without running its entry.
    ~NativeThread();

    // The kernel thread id.
    pid_t GetId() const noexcept;
    bool IsCurrent() const noexcept;
    void Resume() noexcept;
    // The kernel keeps 15 bytes of a name; longer names are cut on a UTF-8
    // character boundary. Returns 0 or an errno value.
    int SetName(std::string_view utf8) noexcept;
    // Relative to the creating context (see ApplyThreadPriority). Returns 0
    // or the errno of a refusal.
    int SetPriority(int32_t level) noexcept;

    // Signalled when the thread has ended (and is reaped); TimedOut when it
    // has not, which is also the answer at once when the thread joins itself.
    WaitStatus Join(uint32_t ms, int& error);
    void RequestStop() noexcept;
    bool StopRequested() const noexcept;
    void Detach() noexcept;

    // For code running on a thread made here; false / null elsewhere.
    static bool CurrentStopRequested() noexcept;
    // Waits up to ms for a stop request of the calling thread; true when one
    // was made. On other threads it only sleeps.
    static bool WaitCurrentStopRequest(uint32_t ms) noexcept;
    // The manual-reset event set by a stop request, to wait on together with
    // other objects.
    static Waitable* CurrentStopEvent() noexcept;

    struct Run;

private:
    NativeThread(std::shared_ptr<Run> run, pthread_t handle) noexcept;

    std::shared_ptr<Run> run_;
    pthread_t handle_;
    bool reaped_ = false;
    bool detached_ = false;
};

// The kernel id of the calling thread.
pid_t CurrentThreadId() noexcept;

} // namespace CVynUSB3::Platform
