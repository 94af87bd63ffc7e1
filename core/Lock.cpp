#include "core/Lock.h"

#include "core/Exception.h"
#include "core/Mutex.h"

namespace CVynUSB3 {

Lock::Lock(Mutex& mutex, uint32_t ms) : mutex_(mutex)
{
    if (!Acquire(ms))
        throw Exception(L"Lock: Mutex::Wait timeout in constructor.");
}

Lock::~Lock()
{
    try {
        Release();
    } catch (...) {
        // Only a mutex released behind the lock's back fails here.
    }
}

void Lock::Release()
{
    if (released_)
        return;
    released_ = true;
    mutex_.Release();
}

bool Lock::Acquire(uint32_t ms)
{
    if (!released_)
        return true;
    if (!mutex_.Wait(ms))
        return false;
    released_ = false;
    return true;
}

} // namespace CVynUSB3
