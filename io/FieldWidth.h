#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Whether a number that a host or a settings file gives for a register field
// `bits` wide fits it whole. A setter takes the number as it was given; where
// no check against the camera's lists or maximum refuses it already, this
// one does, with the setter's own error, rather than write its low bits:
// input line 256 is not line 0.
constexpr bool FitsField(uint64_t value, unsigned bits) noexcept
{
    return bits >= 64 || (value >> bits) == 0;
}

// An input line, 0 to 15.
inline constexpr unsigned kInputLineBits = 4;

} // namespace CVynUSB3
