#pragma once

#include "core/CountedSetUp.h"

namespace CVynUSB3 {

// The process set-up of the streaming transport, held from library load to
// unload: the first reference raises the loading thread's priority as far as
// the process may (the host's later threads inherit it); the last release
// puts it back. Refusals are silent: the library runs without the raise.
CountedSetUp& StreamingSetUp() noexcept;

} // namespace CVynUSB3
