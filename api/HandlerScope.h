#pragma once

#include <functional>

namespace CVynUSB3 {

// Marks the running of a facade's event handlers on this thread, so that a
// disposal from inside one of them can leave the part that would wait for
// this very thread until the outermost handler of that facade returns.
class HandlerScope {
public:
    explicit HandlerScope(const void* owner);
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
    // The last scope of its owner on this thread runs what was deferred.
    ~HandlerScope();

    // Whether this thread is inside a handler of `owner`.
    static bool Inside(const void* owner) noexcept;
    // Runs `finish` when this thread leaves the outermost handler of `owner`
    // (which it is inside of).
    static void DeferUntilOutside(const void* owner, std::function<void()> finish);

private:
    // False for a scope opened after this thread's scopes went (the main
    // thread at exit): it marks nothing.
    bool counted_;
};

} // namespace CVynUSB3
