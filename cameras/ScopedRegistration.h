#pragma once

#include <functional>
#include <utility>

namespace CVynUSB3 {

// A registration of one part with another, undone when this object goes:
// the registering side holds it, so the part it registered never outlives
// its entry. The undo must not need what the registering side destroyed
// before it; a failing undo is swallowed (nothing is left to report to).
class ScopedRegistration final {
public:
    ScopedRegistration() noexcept = default;
    // Runs `registerStep` now and keeps `undo` for later.
    ScopedRegistration(const std::function<void()>& registerStep, std::function<void()> undo)
        : undo_(std::move(undo))
    {
        registerStep();
    }
    ~ScopedRegistration() { Release(); }
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;
    ScopedRegistration(ScopedRegistration&& other) noexcept : undo_(std::exchange(other.undo_, {})) {}
    ScopedRegistration& operator=(ScopedRegistration&& other) noexcept
    {
        if (this != &other) {
            Release();
            undo_ = std::exchange(other.undo_, {});
        }
        return *this;
    }

    // Undoes the registration now; later calls do nothing.
    void Release() noexcept
    {
        std::function<void()> undo = std::exchange(undo_, {});
        if (!undo)
            return;
        try {
            undo();
        } catch (...) {
            // The entry would only have been dropped; the parts go all the same.
        }
    }

private:
    std::function<void()> undo_;
};

} // namespace CVynUSB3
