#include "core/Mutex.h"

#include "core/AllocationGuard.h"
#include "core/SystemError.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/RecursiveMutex.h"

#include <new>

namespace CVynUSB3 {
namespace {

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

Mutex::Mutex(const String& name) : WaitHandle(CreateMutexObject(name)) {}

void Mutex::Release()
{
    constexpr const wchar_t* kContext = L"Error releasing mutex";
    auto& mutex = static_cast<Platform::MutexObject&>(Handle(kContext));
    const int error = mutex.Release();
    if (error != 0)
        throw SystemErrorException(error, kContext);
}

} // namespace CVynUSB3
