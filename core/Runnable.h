#pragma once

#include "core/AllocationGuard.h"

#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace CVynUSB3 {

// The body of a thread or a callback.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void Run() = 0;
    virtual std::unique_ptr<Runnable> Clone() const = 0;
};

// Binds an object and one of its member functions taking and returning nothing.
template <class T>
class Delegate final : public Runnable {
public:
    using Member = void (T::*)();
    Delegate(T* object, Member member) noexcept : object_(object), member_(member) {}
    void Run() override { (object_->*member_)(); }
    std::unique_ptr<Runnable> Clone() const override
    {
        return GuardAllocation([this] { return std::make_unique<Delegate>(object_, member_); });
    }

private:
    T* object_;
    Member member_;
};

// A callable with state (a lambda, a bound object) as a body.
class FunctionRunnable final : public Runnable {
public:
    explicit FunctionRunnable(std::function<void()> function) : function_(std::move(function)) {}
    void Run() override
    {
        if (function_)
            function_();
    }
    std::unique_ptr<Runnable> Clone() const override
    {
        return GuardAllocation([this] { return std::make_unique<FunctionRunnable>(function_); });
    }

private:
    std::function<void()> function_;
};

} // namespace CVynUSB3
