#pragma once

#include <cstdint>

namespace CVynUSB3::FeatureRegisters {

// The 64-bit feature presence mask: the feature of inquiry index i is
// present when bit (63 - i) is set.
inline constexpr uint32_t kPresenceMaskHigh = 0xF0F00404;
inline constexpr uint32_t kPresenceMaskLow = 0xF0F00408;
inline constexpr uint32_t kInquiryBase = 0xF0F00500;
inline constexpr uint32_t kAbsoluteOffsetBase = 0xF0F00700;
inline constexpr uint32_t kControlBase = 0xF0F00800;
inline constexpr uint32_t kRegisterSpaceBase = 0xF0F00000;

inline constexpr uint32_t InquiryAddress(uint8_t index) noexcept { return kInquiryBase + 4u * index; }
inline constexpr uint32_t AbsoluteOffsetAddress(uint8_t index) noexcept { return kAbsoluteOffsetBase + 4u * index; }
inline constexpr uint32_t ControlAddress(uint8_t index) noexcept { return kControlBase + 4u * index; }

inline constexpr bool IsPresentInMask(uint64_t mask, uint8_t index) noexcept
{
    return index < 64 && ((mask >> (63 - index)) & 1) != 0;
}

// The absolute-value block of an offset register's value v: the low 16 bits
// of 4·v above 0xF0F00000. Its quadlets: +0 minimum, +4 maximum, +8 value.
inline constexpr uint32_t AbsoluteBlockAddress(uint32_t quadletOffset) noexcept
{
    return kRegisterSpaceBase + ((quadletOffset * 4u) & 0xFFFFu);
}
inline constexpr uint32_t kAbsoluteMinimum = 0;
inline constexpr uint32_t kAbsoluteMaximum = 4;
inline constexpr uint32_t kAbsoluteValue = 8;

// Inquiry word.
namespace Inquiry {
inline constexpr uint32_t kAbsolute = 1u << 30;
inline constexpr uint32_t kSequencerManaged = 1u << 29;
inline constexpr uint32_t kOnePush = 1u << 28;
inline constexpr uint32_t kReadable = 1u << 27;
inline constexpr uint32_t kOnOff = 1u << 26;
inline constexpr uint32_t kAuto = 1u << 25;
inline constexpr uint32_t kWritable = 1u << 24;
inline constexpr uint32_t MinimumOf(uint32_t word) noexcept { return (word >> 12) & 0xFFF; }
inline constexpr uint32_t MaximumOf(uint32_t word) noexcept { return word & 0xFFF; }
} // namespace Inquiry

// Control word.
namespace Control {
inline constexpr uint32_t kNotWritableDuringAcquisition = 1u << 27;
inline constexpr uint32_t kOnePush = 1u << 26;
inline constexpr uint32_t kOn = 1u << 25;
inline constexpr uint32_t kAuto = 1u << 24;
inline constexpr uint32_t kHighValueMask = 0xFFFu << 12;
inline constexpr uint32_t kValueMask = 0xFFFu;
inline constexpr uint32_t ValueOf(uint32_t word) noexcept { return word & kValueMask; }
inline constexpr uint32_t HighValueOf(uint32_t word) noexcept { return (word >> 12) & 0xFFF; }
inline constexpr uint32_t WithValue(uint32_t word, uint32_t value) noexcept
{
    return (word & ~kValueMask) | (value & kValueMask);
}
inline constexpr uint32_t WithHighValue(uint32_t word, uint32_t value) noexcept
{
    return (word & ~kHighValueMask) | ((value & 0xFFF) << 12);
}
inline constexpr uint32_t WithBit(uint32_t word, uint32_t bit, bool set) noexcept
{
    return set ? (word | bit) : (word & ~bit);
}
} // namespace Control

// Bit 62 of the boot status: the camera is acquiring.
inline constexpr uint64_t kBootStatusAcquiring = 1ull << 62;

} // namespace CVynUSB3::FeatureRegisters
