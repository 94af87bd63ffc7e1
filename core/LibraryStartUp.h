#pragma once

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

// The load order, fixed in one list (LibraryStartUp.cpp). The library's
// first static object runs it, before any other static object of the library
// is built, so set-ups may rely only on state that needs no construction at
// run time. A step whose start raises is left out (its stop does not run);
// the library still loads, and the set-up's own users meet the error.
std::span<const StartUpStep> LoadOrder() noexcept;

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
