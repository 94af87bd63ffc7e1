#pragma once

#include <type_traits>
#include <utility>

namespace CVynUSB3 {

// Raises the public error for the error in flight; called inside a catch
// block. The library's kinds become the public ones (message and argument
// name kept), an allocation failure becomes OutOfMemoryException; anything
// else is raised again unchanged.
[[noreturn]] void RaiseTranslated();

// Runs `call` and raises whatever it raises as RaiseTranslated does: the one
// translation every translated public member runs its internal call in.
template <class Call>
decltype(auto) Translated(Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        RaiseTranslated();
    }
}

} // namespace CVynUSB3
