#pragma once

#include <cstdint>

namespace CVynUSB3::LegacyTriggerRegisters {

// The IIDC trigger features: "Trigger" (inquiry 0xF0F00530, mode word
// 0xF0F00830) and "TriggerDelay" (0xF0F00534, 0xF0F00834).
inline constexpr uint8_t kTriggerIndex = 12;
inline constexpr uint8_t kTriggerDelayIndex = 13;
// Writing bit 31 fires one software trigger.
inline constexpr uint32_t kSoftwareTrigger = 0xF0F0062C;
inline constexpr uint32_t kSoftwareTriggerFire = 0x80000000u;

// Inquiry word: bit 25 the polarity can be set; source i (0 to 7) when bit
// 23 - i is set; mode i (0 to 15) when bit 15 - i is set.
inline constexpr uint32_t kPolarityAvailable = 1u << 25;
inline constexpr uint32_t kSourceCount = 8;
inline constexpr uint32_t kModeCount = 16;
inline constexpr bool OffersSource(uint32_t inquiry, uint32_t source) noexcept
{
    return source < kSourceCount && ((inquiry >> (23 - source)) & 1u) != 0;
}
inline constexpr bool OffersMode(uint32_t inquiry, uint32_t mode) noexcept
{
    return mode < kModeCount && ((inquiry >> (15 - mode)) & 1u) != 0;
}

// Mode word: bit 24 set, the input is not inverted; source in 23..21; mode
// in 19..16.
inline constexpr uint32_t kPolarity = 1u << 24;
inline constexpr uint32_t kSourceShift = 21;
inline constexpr unsigned kSourceBits = 3;
inline constexpr uint32_t kSourceMask = 0x7u << kSourceShift;
inline constexpr uint32_t kModeShift = 16;
inline constexpr uint32_t kModeMask = 0xFu << kModeShift;
// The source that is the software trigger.
inline constexpr uint8_t kSoftwareSource = 7;

} // namespace CVynUSB3::LegacyTriggerRegisters
