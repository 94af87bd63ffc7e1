#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The UART's rate is clock × denominator / numerator.
struct BaudDivisor {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

// The divisor pair for a baud rate: a decimal search when the camera takes
// denominators of 256 or more, an exhaustive one below. Raises
// InvalidOperationException "Invalid baudRate." when clock / baud exceeds
// the maximum numerator or no pair with a numerator from 1 to the maximum
// and a denominator from 1 to the maximum exists (a maximum of 0 included).
BaudDivisor FindBaudDivisor(double clock, uint32_t baud, uint32_t maxNumerator, uint32_t maxDenominator);

} // namespace CVynUSB3
