#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3 {

// The largest value of a table entry of `width` bits (2^width - 1, in 64
// bits so that a width of 32 or more cannot overflow).
uint64_t UserLutMaxValue(uint32_t width) noexcept;

// One channel of a table as the camera stores it: each value top-aligned in
// its entry (shifted left by 8 × bytesPerEntry - width) and the entry's
// bytes little-endian, entries in order.
//
// Raises "Internal error #122." when the width does not fit the entry; then,
// in the order of the values, the argument-out-of-range error for "Array"
// ("All LUT values must lower than %u.") at the first value above the
// maximum, or "Internal error #121." for an entry size other than 1, 2 or 4
// bytes.
std::vector<uint8_t> PackUserLutChannel(const uint32_t* values, size_t count, uint32_t bytesPerEntry,
                                        uint32_t width);

// Floats from 0 to 1 as table values: trunc(max × value + 0.5) in single
// precision, at most the maximum. Raises the argument-out-of-range error
// for "Array" ("All LUT values must be between 0 and 1.") when a value is
// outside 0 to 1 or not a number, before converting any.
std::vector<uint32_t> UserLutValuesOfFloats(const float* values, size_t count, uint32_t width);

} // namespace CVynUSB3
