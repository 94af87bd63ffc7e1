#pragma once

#include <new>
#include <utility>

namespace CVynUSB3::Platform {

// A process-wide object that is built on first use and never destroyed, for
// a function-local static that devices and camera objects use:
//   static NeverDestroyed<Registry> registry;
//   return registry.Get();
// A host may keep a camera object in static storage (a global, a singleton,
// a function-local static) whose destructor runs at exit after every
// function-local static built since its own construction; an ordinary one
// would be gone by then. This one has no destructor to run, and what it
// holds stays reachable from the library's static storage, so leak checkers
// do not report it.
template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace CVynUSB3::Platform
