#pragma once

#include <cstddef>
#include <new>
#include <span>

namespace CVynUSB3 {

// One process-wide set-up in the library's load order: `start` runs when the
// library is loaded, `stop` when it is unloaded, in the reverse order.
struct StartUpStep {
    const char* name;
    void (*start)();
    void (*stop)() noexcept;
};

// Runs a load order: builds every step in list order, then undoes the started
// ones in the reverse order when destroyed. A step whose start raises is left
// out (its stop does not run); the library still loads, and the set-up's own
// users meet the error. A host or a test that defines the C function
// vynusb3_observe_start_up(step, started) sees each step after its start
// (started = 1) and after its stop (started = 0).
//
// The library's one instance lives with its list in the unit that assembles
// the library (api/LibraryAssembly.cpp), as its first static object, so the
// set-ups may rely only on state that needs no construction at run time.
class LibraryLifetime {
public:
    static constexpr size_t kMaxSteps = 16;

    // The list must outlive the object.
    template <size_t N>
        requires(N <= kMaxSteps)
    explicit LibraryLifetime(const StartUpStep (&steps)[N]) noexcept : LibraryLifetime(std::span<const StartUpStep>(steps))
    {
    }
    ~LibraryLifetime();
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;

private:
    explicit LibraryLifetime(std::span<const StartUpStep> steps) noexcept;

    std::span<const StartUpStep> steps_;
    bool started_[kMaxSteps] = {};
};

// Keeps one instance of a counted set-up class (one whose constructor takes a
// reference and whose destructor releases it) between start and stop:
//   {"name", &HeldSetUp<Some::Initializer>::Start, &HeldSetUp<Some::Initializer>::Stop}
template <class T>
class HeldSetUp {
public:
    static void Start() { new (Storage()) T(); }
    static void Stop() noexcept { std::launder(reinterpret_cast<T*>(Storage()))->~T(); }

private:
    static void* Storage() noexcept
    {
        alignas(T) static unsigned char storage[sizeof(T)];
        return storage;
    }
};

} // namespace CVynUSB3
