/*
 * Wraps a Mutex in a hold that can be moved, released and taken again, with released_ as the one
 * flag saying whether this object holds it. Each constructor starts released and calls Acquire,
 * which waits on the mutex. A move passes the mutex and the hold across and leaves the source
 * released with a null mutex. The destructor and move assignment release quietly.
 */
#include "core/Lock.h"

#include "core/Exception.h"
#include "core/Mutex.h"

#include <utility>

namespace CVynUSB3 {

Lock::Lock(Mutex& mutex, uint32_t ms) : mutex_(&mutex)
{
    // No hold was taken on a time-out, so throwing from here leaves the mutex untouched.
    if (!Acquire(ms))
        throw Exception(L"Lock: Mutex::Wait timeout in constructor.");
}

// mutex_ is declared before owner_, so get() runs before the pointer is moved away.
Lock::Lock(std::shared_ptr<Mutex> mutex, uint32_t ms) : mutex_(mutex.get()), owner_(std::move(mutex))
{
    if (!Acquire(ms))
        throw Exception(L"Lock: Mutex::Wait timeout in constructor.");
}

Lock::Lock(Lock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), owner_(std::move(other.owner_)),
      released_(std::exchange(other.released_, true))
{
}

Lock& Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        ReleaseQuietly();
        mutex_ = std::exchange(other.mutex_, nullptr);
        owner_ = std::move(other.owner_);
        released_ = std::exchange(other.released_, true);
    }
    return *this;
}

Lock::~Lock()
{
    ReleaseQuietly();
}

void Lock::ReleaseQuietly() noexcept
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
    // The flag is set first, so if the mutex's Release throws, a later Release or the destructor
    // does not try again.
    released_ = true;
    mutex_->Release();
}

bool Lock::Acquire(uint32_t ms)
{
    // A held lock returns true without waiting, so the mutex is never taken twice by one lock.
    if (!released_)
        return true;
    if (mutex_ == nullptr || !mutex_->Wait(ms))
        return false;
    released_ = false;
    return true;
}

} // namespace CVynUSB3
