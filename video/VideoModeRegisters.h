#pragma once

#include <cstdint>

namespace CVynUSB3::VideoModeRegister {

// The camera's current video mode and format, each in bits 31..29.
inline constexpr uint32_t CurrentMode = 0xF0F00604;
inline constexpr uint32_t CurrentFormat = 0xF0F00608;

} // namespace CVynUSB3::VideoModeRegister
