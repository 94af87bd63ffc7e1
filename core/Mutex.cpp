/*
 * Creates the platform object behind each Mutex, either a process-local recursive mutex or a named
 * one. Debug builds report each successful take and each accepted release of a ranked mutex to the
 * lock-order check, keying both by the platform object.
 */
#include "core/Mutex.h"

#include "core/AllocationGuard.h"
#include "core/SystemError.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/RecursiveMutex.h"

#include <new>

namespace CVynUSB3 {
namespace {

// An empty name gives a recursive mutex, and so does a count-0 string, which IsEmpty also accepts.
// Any other name is opened as UTF-8, and the platform's error code is thrown when no object comes
// back.
std::unique_ptr<Platform::KernelObject> CreateMutexObject(const String& name)
{
    if (name.IsEmpty())
        return MakeKernelObject<Platform::RecursiveMutex>();
    std::unique_ptr<Platform::NamedMutex> mutex;
    int error = 0;
    mutex = GuardAllocation([&] { return Platform::NamedMutex::Open(name.ToUtf8(), error); });
    if (mutex == nullptr)
        throw SystemErrorException(error, L"Error creating handle");
    return mutex;
}

} // namespace

Mutex::Mutex() : WaitHandle(MakeKernelObject<Platform::RecursiveMutex>()) {}

Mutex::Mutex(LockRank rank) : WaitHandle(MakeKernelObject<Platform::RecursiveMutex>()), rank_(rank) {}

Mutex::Mutex(const String& name, LockRank rank) : WaitHandle(CreateMutexObject(name)), rank_(rank) {}

#ifndef NDEBUG
bool Mutex::Wait(uint32_t ms)
{
    if (rank_ == LockRank::Unranked)
        return WaitHandle::Wait(ms);
    // The platform object is the identity: a moved mutex stays the same lock.
    const void* lock = &Handle(L"Error waiting on handle");
    if (ms == kInfiniteWait)
        LockOrderCheck::BeforeTaking(lock, rank_);
    if (!WaitHandle::Wait(ms))
        return false;
    // Recorded only after success, so a timed-out wait leaves no entry for Release to remove.
    LockOrderCheck::Taken(lock, rank_);
    return true;
}
#endif

void Mutex::Release()
{
    constexpr const wchar_t* kContext = L"Error releasing mutex";
    auto& mutex = static_cast<Platform::MutexObject&>(Handle(kContext));
    const int error = mutex.Release();
    if (error != 0)
        throw SystemErrorException(error, kContext);
#ifndef NDEBUG
    // Reported only after the platform accepted the release: a release that throws leaves the take
    // recorded, matching a lock still held.
    if (rank_ != LockRank::Unranked)
        LockOrderCheck::Released(&mutex);
#endif
}

} // namespace CVynUSB3
