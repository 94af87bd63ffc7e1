#pragma once

#include "core/LibraryStartUp.h"

#include <span>

namespace CVynUSB3 {

// The library's process-wide set-ups in load order (LibraryAssembly.cpp), run
// by the library's first static object.
std::span<const StartUpStep> LoadOrder() noexcept;

} // namespace CVynUSB3
