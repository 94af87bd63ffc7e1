/*
 * Wraps one owned kernel object and maps the platform's three-way wait status to a bool or a
 * SystemErrorException.
 */
#include "core/WaitHandle.h"

#include "core/SystemError.h"
#include "platform/os/KernelObject.h"

#include <cerrno>

namespace CVynUSB3 {

WaitHandle::WaitHandle(std::unique_ptr<Platform::KernelObject> handle) : handle_(std::move(handle))
{
    // The message takes its code from errno at this point, so the object's creation must be the
    // last call that set errno.
    if (handle_ == nullptr)
        throw SystemErrorException(L"Error creating handle");
}

WaitHandle::WaitHandle(WaitHandle&& other) noexcept = default;
WaitHandle& WaitHandle::operator=(WaitHandle&& other) noexcept = default;
WaitHandle::~WaitHandle() = default;

bool WaitHandle::Wait(uint32_t ms)
{
    int error = 0;
    switch (Handle(L"Error waiting on handle").Wait(ms, error)) {
    case Platform::WaitStatus::Signalled:
        return true;
    case Platform::WaitStatus::TimedOut:
        return false;
    case Platform::WaitStatus::Failed:
        break;
    }
    // Failed leaves the switch and reaches this call, which never returns.
    ThrowWaitFailed(error);
}

void WaitHandle::ThrowMissingHandle(const wchar_t* context)
{
    throw SystemErrorException(EBADF, context);
}

void WaitHandle::ThrowWaitFailed(int error)
{
    throw SystemErrorException(error, L"Error waiting on handle");
}

} // namespace CVynUSB3
