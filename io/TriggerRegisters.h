#pragma once

#include <cstdint>

namespace CVynUSB3::TriggerRegisters {

// Bit 2 of 0xF0F00408 (the low half of the feature presence mask): the
// camera has the trigger registers and the software trigger.
inline constexpr uint64_t kHasTriggers = 1ull << 2;
// Trigger k (0 to 3) is present when bit 31 - k is set.
inline constexpr uint32_t kTriggerPresence = 0xF0F00418;
// Quadlet offset of the trigger area.
inline constexpr uint32_t kTriggerArea = 0xF0F00488;
// The IIDC software-trigger register; writing bit 31 fires it.
inline constexpr uint32_t kSoftwareTrigger = 0xF0F0062C;
inline constexpr uint32_t kSoftwareTriggerFire = 0x80000000u;

inline constexpr uint32_t kTriggerCount = 4;
inline constexpr uint32_t kBlockStride = 32;

// The trigger area from its quadlet offset, in 32 bits.
inline constexpr uint32_t TriggerAreaAddress(uint32_t quadletOffset) noexcept
{
    return (quadletOffset | 0xFC3C0000u) * 4u;
}

inline constexpr bool IsTriggerPresent(uint32_t presenceWord, uint32_t index) noexcept
{
    return index < kTriggerCount && ((presenceWord >> (31 - index)) & 1u) != 0;
}

// Words of one trigger's block.
namespace Block {
inline constexpr uint32_t kControl = 0;
inline constexpr uint32_t kCapabilities = 4;
inline constexpr uint32_t kDelay = 8;
inline constexpr uint32_t kEncoderInterval = 12;
inline constexpr uint32_t kErrorCounter = 16;
inline constexpr uint32_t kEncoderDelay = 20;
} // namespace Block

// Control word. The commit bit goes with every write and is never kept.
namespace Control {
inline constexpr uint32_t kCommit = 1u << 31;
inline constexpr uint32_t kEnabled = 1u << 30;
inline constexpr uint32_t kDetectExternalInputEdge = 1u << 29;
inline constexpr uint32_t kInvertExternalInput = 1u << 28;
inline constexpr uint32_t kSourceShift = 20;
inline constexpr uint32_t kExternalInputShift = 16;
inline constexpr uint32_t kFieldMask = 0xFu;
inline constexpr uint32_t kEnablingLockedDuringAcquisition = 1u << 4;
inline constexpr uint32_t kEncoderDelayAvailable = 1u << 3;
inline constexpr uint32_t kErrorCounterAvailable = 1u << 2;
inline constexpr uint32_t kDelayAvailable = 1u << 1;
inline constexpr uint32_t kEncoderIntervalAvailable = 1u << 0;
} // namespace Control

// A timing word: the value in bits 15..0, its maximum in 31..16.
inline constexpr uint16_t ValueOf(uint32_t word) noexcept { return static_cast<uint16_t>(word); }
inline constexpr uint16_t MaximumOf(uint32_t word) noexcept { return static_cast<uint16_t>(word >> 16); }

// A 4-bit field of a control word.
inline constexpr uint32_t FieldOf(uint32_t word, uint32_t shift) noexcept { return (word >> shift) & Control::kFieldMask; }
inline constexpr uint32_t WithField(uint32_t word, uint32_t shift, uint32_t value) noexcept
{
    return (word & ~(Control::kFieldMask << shift)) | (value & Control::kFieldMask) << shift;
}
inline constexpr uint32_t WithBit(uint32_t word, uint32_t bit, bool set) noexcept
{
    return set ? (word | bit) : (word & ~bit);
}

// Unit-map ids of the trigger delays and the strobe delays.
inline constexpr uint8_t kTriggerDelayUnitId = 72;
inline constexpr uint8_t kStrobeDelayUnitId = 88;

} // namespace CVynUSB3::TriggerRegisters
