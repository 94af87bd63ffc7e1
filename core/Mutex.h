#pragma once

#include "core/String.h"
#include "core/WaitHandle.h"

namespace CVynUSB3 {

// A recursive mutex: its owner may take it again, and each take needs its own
// Release. Unnamed mutexes live in the process; a named one is shared with
// every process that opens the same name, and a holder that dies frees it.
class Mutex : public WaitHandle {
public:
    Mutex();
    // An empty name gives an unnamed mutex. Names may hold any characters
    // (camera strings): they never become paths as they are.
    explicit Mutex(const String& name);
    Mutex(Mutex&&) noexcept = default;
    Mutex& operator=(Mutex&&) noexcept = default;

    // Releases one take; a caller that does not hold it gets
    // "Error releasing mutex".
    void Release();
};

} // namespace CVynUSB3
