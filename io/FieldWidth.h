#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Whether a number that a host or a settings file gives for a register field
// `bits` wide fits it whole. The setters take the number as it was given and
// refuse one that does not fit with their own error, rather than write its
// low bits: input line 256 is not line 0, nor a delay of 65536 a delay of 0.
constexpr bool FitsField(uint64_t value, unsigned bits) noexcept
{
    return bits >= 64 || (value >> bits) == 0;
}

// Widths of the fields the io parts write.
inline constexpr unsigned kInputLineBits = 4;   // an input line, 0 to 15
inline constexpr unsigned kHalfWordBits = 16;   // a delay, debounce time, divisor or multiplier

} // namespace CVynUSB3
