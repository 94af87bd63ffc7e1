#pragma once

#include <cstdint>
#include <optional>

namespace CVynUSB3::CalibrationGains {

// Version 1: a gain is a word of 16384ths, from 0 to 65535 / 16384.
inline constexpr double kMinGainV1 = 0.0;
inline constexpr double kMaxGainV1 = 65535.0 / 16384.0;
uint16_t EncodeV1(double gain) noexcept;
double DecodeV1(uint16_t word) noexcept;

// Version 0: (gain - 1.0) in 2^-(15 + s) steps, the low three bits cleared,
// for a shift s of 0 to 4 (bits 4..0 of the shift register).
inline constexpr uint32_t kMaxShift = 4;
double MinGainV0(uint32_t shift) noexcept;
double MaxGainV0(uint32_t shift) noexcept;
// The largest shift (the finest steps) whose range holds both values; none
// when even shift 0's range does not.
std::optional<uint32_t> ChooseShiftV0(double smallest, double largest) noexcept;
uint16_t EncodeV0(double gain, uint32_t shift) noexcept;
double DecodeV0(uint16_t word, uint32_t shift) noexcept;

} // namespace CVynUSB3::CalibrationGains
