/*
 * Owns a T together with a separately allocated atomic count shared by every copy; a null pointer
 * has neither, so copying, releasing or counting it does nothing. Copies add to the count, and
 * moves hand both pointers over, leaving the source null. The holder whose decrement takes the
 * count from 1 to 0 deletes both the object and the count.
 */
#pragma once

#include "core/AllocationGuard.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace CVynUSB3 {

// The library's reference-counted pointer. Only the count is atomic: copies
// of one pointer may be made and released on different threads.
template <class T>
class SharedPtr {
public:
    SharedPtr() noexcept = default;
    // Takes ownership; if the counter cannot be allocated the object is
    // destroyed and "Out of memory." raised.
    explicit SharedPtr(T* object) : object_(object)
    {
        if (object_ == nullptr)
            return;
        try {
            // If the count cannot be allocated, the object just handed over is deleted before the
            // out-of-memory error, so it does not leak.
            counter_ = new std::atomic<uint32_t>(1);
        } catch (const std::bad_alloc&) {
            delete object_;
            object_ = nullptr;
            ThrowOutOfMemory();
        }
    }
    SharedPtr(const SharedPtr& other) noexcept : object_(other.object_), counter_(other.counter_) { AddRef(); }
    SharedPtr(SharedPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), counter_(std::exchange(other.counter_, nullptr))
    {
    }
    // Lets a SharedPtr<Derived> share its count with a SharedPtr<Base>. The last holder deletes
    // through its own T*, so such a base needs a virtual destructor.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(const SharedPtr<U>& other) noexcept : object_(other.object_), counter_(other.counter_)
    {
        AddRef();
    }
    ~SharedPtr() { Release(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept
    {
        // Copy then swap: the old object is released when copy goes out of scope, after the new
        // reference has been counted.
        if (this != &other) {
            SharedPtr copy(other);
            Swap(copy);
        }
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }

    // Drops this holder's reference; the last one destroys the object.
    void Release() noexcept
    {
        // acq_rel makes every holder's earlier writes visible to the one thread that deletes.
        // AddRef can stay relaxed, as each new reference is made from one already held.
        if (counter_ != nullptr && counter_->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete object_;
            delete counter_;
        }
        object_ = nullptr;
        counter_ = nullptr;
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    uint32_t UseCount() const noexcept { return counter_ == nullptr ? 0 : counter_->load(std::memory_order_acquire); }

    bool operator==(const SharedPtr& other) const noexcept { return object_ == other.object_; }

private:
    template <class U>
    friend class SharedPtr;

    void AddRef() noexcept
    {
        if (counter_ != nullptr)
            counter_->fetch_add(1, std::memory_order_relaxed);
    }
    void Swap(SharedPtr& other) noexcept
    {
        std::swap(object_, other.object_);
        std::swap(counter_, other.counter_);
    }

    T* object_ = nullptr;
    std::atomic<uint32_t>* counter_ = nullptr;
};

template <class T, class... Args>
SharedPtr<T> MakeShared(Args&&... args)
{
    T* object = GuardAllocation([&] { return new T(std::forward<Args>(args)...); });
    return SharedPtr<T>(object);
}

} // namespace CVynUSB3
