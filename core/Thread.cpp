#include "core/Thread.h"

#include "core/AllocationGuard.h"
#include "core/SystemError.h"
#include "platform/os/NativeThread.h"

#include <new>

namespace CVynUSB3 {
namespace {

constexpr uint32_t kDestructorJoinMs = 10000;

std::shared_ptr<Runnable> CloneBody(const Runnable& body)
{
    std::unique_ptr<Runnable> clone = body.Clone();
    return GuardAllocation([&] { return std::shared_ptr<Runnable>(std::move(clone)); });
}

} // namespace

Thread::Thread(const Runnable& body, int32_t priority, const String& name)
    : body_(CloneBody(body)), priority_(priority), name_(name)
{
}

Thread::Thread(const Thread& other)
    : body_(other.body_ ? CloneBody(*other.body_) : nullptr), priority_(other.priority_), name_(other.name_)
{
}

Thread::~Thread()
{
    try {
        if (!Join(kDestructorJoinMs))
            LetGo();
    } catch (...) {
        LetGo();
    }
}

void Thread::Start()
{
    if (IsRunning() || body_ == nullptr)
        return;
    handle_.reset();

    // The run holds its own reference to the body, so the body outlives this
    // object if the thread is ever let go.
    int error = 0;
    GuardAllocation([&] {
        std::shared_ptr<Runnable> body = body_;
        handle_ = Platform::NativeThread::CreateSuspended([body] { body->Run(); }, error);
    });
    if (handle_ == nullptr)
        throw SystemErrorException(error, L"Error creating thread.");
    threadId_ = static_cast<uint32_t>(handle_->GetId());

    // Best effort: an unprivileged process may not raise priorities, and
    // streaming must start anyway.
    priorityApplied_ = handle_->SetPriority(priority_) == 0;
    if (!name_.IsEmpty()) {
        try {
            handle_->SetName(name_.ToUtf8());
        } catch (const std::bad_alloc&) {
            // Naming is a courtesy to debuggers; the thread runs unnamed.
        }
    }
    running_ = true;
    // Last: once resumed, the body may destroy this object (a host disposing
    // its camera from inside a handler).
    handle_->Resume();
}

bool Thread::Join(uint32_t ms)
{
    if (!running_)
        return true;
    int error = 0;
    switch (handle_->Join(ms, error)) {
    case Platform::WaitStatus::Signalled:
        running_ = false;
        return true;
    case Platform::WaitStatus::TimedOut:
        return false;
    case Platform::WaitStatus::Failed:
        break;
    }
    throw SystemErrorException(error, L"Thread join failed.");
}

bool Thread::IsRunning()
{
    return !Join(0);
}

void Thread::Terminate()
{
    if (!running_)
        return;
    // The next run gets a body of its own rather than sharing one with the
    // thread let go.
    std::shared_ptr<Runnable> fresh = CloneBody(*body_);
    LetGo();
    body_ = std::move(fresh);
}

void Thread::LetGo() noexcept
{
    if (!running_)
        return;
    handle_->RequestStop();
    handle_->Detach();
    running_ = false;
}

void Thread::RequestStop() noexcept
{
    if (handle_ != nullptr)
        handle_->RequestStop();
}

bool Thread::StopRequested() const noexcept
{
    return handle_ != nullptr && handle_->StopRequested();
}

bool Thread::CurrentStopRequested() noexcept
{
    return Platform::NativeThread::CurrentStopRequested();
}

bool Thread::WaitForStopRequest(uint32_t ms) noexcept
{
    return Platform::NativeThread::WaitCurrentStopRequest(ms);
}

} // namespace CVynUSB3
