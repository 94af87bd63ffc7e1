#pragma once

#include "core/String.h"

#include <cstdint>

namespace CVynUSB3::ControlValueRules {

// A float value as an integer one: value + 0.5 taken towards zero to 64
// bits, then the low 32 bits. NaN gives 0 and values beyond the 64-bit range
// saturate, so that no camera value leads to an undefined conversion.
uint32_t RoundToInteger(float value) noexcept;

// The range a feature reports when it is not writable.
inline constexpr uint32_t kReadOnlyIntegerMaximum = 0xFFF;
inline constexpr uint32_t kReadOnlyAbsoluteMaximum = 0xFFFFFFFF;
inline constexpr uint32_t kReadOnlyFloatMaximumBits = 0x7F7FFFFF; // largest finite float
inline constexpr uint32_t kReadOnlyFloatMinimumBits = 0x00800000; // smallest normal positive float

float FloatFromBits(uint32_t bits) noexcept;
uint32_t BitsFromFloat(float value) noexcept;

// Argument errors named after the feature: "Invalid value %u: %s must not
// exceed %u." and "Invalid value %u: %s cannot be lower than %u.".
void CheckIntegerRange(const String& name, uint32_t value, uint32_t minimum, uint32_t maximum);
// The float forms; NaN lies in no range and is refused with the upper-bound
// message.
void CheckFloatRange(const String& name, float value, float minimum, float maximum);

} // namespace CVynUSB3::ControlValueRules
