#pragma once

#include "core/Runnable.h"
#include "core/String.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

namespace Platform {
class NativeThread;
}

// Thread-priority levels. On Linux each level is a nice value relative to
// the creating context (the host's thread, whose priority the process set-up
// may have raised, or the library thread that starts it), with SCHED_IDLE
// for the idle level, as far as the process may use them.
inline constexpr int32_t kThreadPriorityHighest = 2;
inline constexpr int32_t kThreadPriorityNormal = 0;
inline constexpr int32_t kThreadPriorityLowest = -2;
inline constexpr int32_t kThreadPriorityIdle = -15;

// A thread of the library running a clone of a body. Started, joined and
// destroyed by its owner's thread only.
//
// A thread is never killed: a body that must be stoppable polls
// CurrentStopRequested() or waits with WaitForStopRequest(). Terminate and a
// destructor whose join timed out ask the thread to stop and let it go; the
// body clone it runs stays alive until it returns.
class Thread {
public:
    Thread(const Runnable& body, int32_t priority, const String& name);
    // Clones the body and copies priority and name; the copy is not running.
    Thread(const Thread& other);
    Thread& operator=(const Thread&) = delete;
    // Joins for up to 10000 ms, then asks the thread to stop and lets it go.
    ~Thread();

    // Runs the body on a new thread; does nothing while running. A refused
    // priority is noted (see IsPriorityApplied) and the thread runs anyway.
    void Start();
    // True when the thread is not running or ended within ms. A thread that
    // joins itself gets false at once.
    bool Join(uint32_t ms);
    bool IsRunning();
    // Asks a running thread to stop and lets it go without waiting.
    void Terminate();

    // Asks the running thread to stop; it ends when its body notices.
    void RequestStop() noexcept;
    bool StopRequested() const noexcept;

    const String& GetName() const noexcept { return name_; }
    int32_t GetPriority() const noexcept { return priority_; }
    // The kernel id of the last run; 0 before the first Start.
    uint32_t GetThreadId() const noexcept { return threadId_; }
    // Whether the last Start could give the thread its priority.
    bool IsPriorityApplied() const noexcept { return priorityApplied_; }

    // For a body running on a library thread: whether its owner asked it to
    // stop; always false on other threads.
    static bool CurrentStopRequested() noexcept;
    // Sleeps up to ms, ending early with true when the calling library
    // thread is asked to stop.
    static bool WaitForStopRequest(uint32_t ms) noexcept;

private:
    void LetGo() noexcept;

    std::shared_ptr<Runnable> body_;
    int32_t priority_;
    uint32_t threadId_ = 0;
    std::unique_ptr<Platform::NativeThread> handle_;
    String name_;
    bool running_ = false;
    bool priorityApplied_ = false;
};

} // namespace CVynUSB3
