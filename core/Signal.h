#pragma once

#include "core/WaitHandle.h"

namespace CVynUSB3 {

// An event. Auto-reset: one successful Wait per Set, which clears it.
// Manual-reset: stays set, releasing every waiter, until Reset.
class Signal : public WaitHandle {
public:
    Signal(bool autoReset, bool initiallySet);
    Signal(Signal&&) noexcept = default;
    Signal& operator=(Signal&&) noexcept = default;

    void Set();
    void Reset();
};

} // namespace CVynUSB3
