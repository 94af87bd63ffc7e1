/*
 * Creates the platform counting semaphore behind Semaphore, and adds an abort event for
 * AbortableSemaphore. That event is created manual-reset and clear, and an AbortableSemaphore's
 * Wait waits on both objects at once. Abort sets it and it stays set, so every later Wait returns
 * false until Reset has restored the count and then cleared it.
 */
#include "core/Semaphore.h"

#include "core/SystemError.h"
#include "platform/os/Waitable.h"

#include <array>
#include <cerrno>

namespace CVynUSB3 {
namespace {

std::unique_ptr<Platform::KernelObject> CreateSemaphore(uint32_t maximum, uint32_t initial)
{
    // A bad count raises EINVAL before any platform object exists; e.g. (0, 0) and (3, 4) are
    // refused and (3, 3) is accepted.
    if (maximum == 0 || maximum > 0x7fffffffu || initial > maximum)
        throw SystemErrorException(EINVAL, L"Error creating handle");
    return MakeKernelObject<Platform::CountingSemaphore>(maximum, initial);
}

} // namespace

Semaphore::Semaphore(uint32_t maximum, uint32_t initial)
    : WaitHandle(CreateSemaphore(maximum, initial)), maximum_(maximum), initial_(initial)
{
}

bool Semaphore::Release()
{
    return static_cast<Platform::CountingSemaphore&>(Handle(L"Error releasing semaphore")).Release();
}

void Semaphore::Reset()
{
    // On the semaphore itself, never through an overridden Wait: an aborted
    // semaphore must still lose its units here.
    static_cast<Platform::CountingSemaphore&>(Handle(L"Error releasing semaphore")).SetCount(initial_);
}

void Semaphore::SetCounts(uint32_t maximum, uint32_t initial)
{
    maximum_ = maximum;
    initial_ = initial;
    Reset();
}

AbortableSemaphore::AbortableSemaphore(uint32_t maximum, uint32_t initial)
    : Semaphore(maximum, initial), abort_(MakeKernelObject<Platform::WaitableEvent>(false, false))
{
}

AbortableSemaphore::AbortableSemaphore(AbortableSemaphore&&) noexcept = default;
AbortableSemaphore& AbortableSemaphore::operator=(AbortableSemaphore&&) noexcept = default;
AbortableSemaphore::~AbortableSemaphore() = default;

bool AbortableSemaphore::Wait(uint32_t ms)
{
    auto& semaphore = static_cast<Platform::CountingSemaphore&>(Handle(L"Error waiting on handle"));
    // A moved-from AbortableSemaphore has no event, so its waits raise EBADF instead of waiting on
    // the semaphore alone.
    if (abort_ == nullptr)
        throw SystemErrorException(EBADF, L"Error waiting on handle");
    // The abort event first, so that it wins when both are signalled.
    const std::array<Platform::Waitable*, 2> objects{abort_.get(), &semaphore};
    const Platform::WaitAnyResult result = Platform::WaitAny(objects, ms);
    if (result.status == Platform::WaitStatus::Failed)
        ThrowWaitFailed(result.error);
    // Index 1 is the semaphore, and only then was a unit taken; a signalled index 0 or a time-out
    // returns false.
    return result.status == Platform::WaitStatus::Signalled && result.index == 1;
}

void AbortableSemaphore::Abort()
{
    if (abort_ == nullptr)
        throw SystemErrorException(EBADF, L"Error setting abort signal");
    abort_->Set();
}

void AbortableSemaphore::Reset()
{
    Semaphore::Reset();
    if (abort_ == nullptr)
        throw SystemErrorException(EBADF, L"Error resetting signal");
    abort_->Reset();
}

} // namespace CVynUSB3
