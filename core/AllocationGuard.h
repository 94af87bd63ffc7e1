#pragma once

#include "core/Exception.h"

#include <new>
#include <utility>

namespace CVynUSB3 {

// Runs f and turns an allocation failure of the standard library inside it
// into the library's "Out of memory.".
template <class F>
decltype(auto) GuardAllocation(F&& f)
{
    try {
        return std::forward<F>(f)();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

} // namespace CVynUSB3
