#pragma once

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "platform/os/KernelObject.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace CVynUSB3 {

// The time-out that means "no limit", in milliseconds.
inline constexpr uint32_t kInfiniteWait = 0x7fffffff;

// Owns one kernel object and waits on it. Waits answer true when the object
// was signalled or acquired and false on time-out; a failed wait raises
// SystemErrorException "Error waiting on handle". The handle can be moved to
// another wrapper, which leaves the source without one.
class WaitHandle {
public:
    WaitHandle(const WaitHandle&) = delete;
    WaitHandle& operator=(const WaitHandle&) = delete;
    WaitHandle(WaitHandle&& other) noexcept;
    WaitHandle& operator=(WaitHandle&& other) noexcept;
    virtual ~WaitHandle();

    virtual bool Wait(uint32_t ms);

    bool HasHandle() const noexcept { return handle_ != nullptr; }

protected:
    // A null handle raises "Error creating handle" with the current errno.
    explicit WaitHandle(std::unique_ptr<Platform::KernelObject> handle);

    // The owned object; raises context with EBADF when this wrapper has none
    // (its handle was moved away).
    Platform::KernelObject& Handle(const wchar_t* context) const
    {
        if (handle_ == nullptr)
            ThrowMissingHandle(context);
        return *handle_;
    }

    [[noreturn]] static void ThrowWaitFailed(int error);

private:
    [[noreturn]] static void ThrowMissingHandle(const wchar_t* context);

    std::unique_ptr<Platform::KernelObject> handle_;
};

// Builds a platform object, turning an allocation failure into "Out of memory.".
template <class T, class... Args>
std::unique_ptr<T> MakeKernelObject(Args&&... args)
{
    return GuardAllocation([&] { return std::make_unique<T>(std::forward<Args>(args)...); });
}

} // namespace CVynUSB3
