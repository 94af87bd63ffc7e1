#pragma once

#include <cstdint>

namespace CVynUSB3::PeripheralRegisters {

// Vendor capability word (shared with the low word of the feature presence
// mask): bit 3 the camera has custom peripherals, bit 0 it has list areas.
inline constexpr uint32_t kCapabilities = 0xF0F00408;
inline constexpr uint32_t kHasPeripherals = 1u << 3;
inline constexpr uint32_t kHasLists = 1u << 0;
// Item k (0 to 31) is present when bit (31 - k) is set.
inline constexpr uint32_t kPeripheralPresence = 0xF0F0040C;
inline constexpr uint32_t kListPresence = 0xF0F00410;
inline constexpr uint32_t kPeripheralDirectory = 0xF0F0047C;
inline constexpr uint32_t kListAreaBase = 0xF0F00480;

inline constexpr uint32_t kPeripheralBlockSize = 128;

inline constexpr bool IsItemPresent(uint32_t presenceWord, uint32_t item) noexcept
{
    return item < 32 && ((presenceWord >> (31 - item)) & 1) != 0;
}

// The peripheral area from the directory's quadlet offset, in 32 bits.
inline constexpr uint32_t PeripheralAreaAddress(uint32_t directory) noexcept
{
    return (directory | 0xFC3C0000u) * 4u;
}

// The list area from its quadlet offset, in 32 bits (no OR, unlike the
// peripheral area).
inline constexpr uint32_t ListAreaAddress(uint32_t quadletOffset) noexcept
{
    return quadletOffset * 4u;
}

inline constexpr uint32_t ListOffset(uint32_t list, uint32_t bank, uint16_t offset) noexcept
{
    return (list & 31u) << 24 | (bank & 15u) << 20 | offset;
}

// Peripheral indices, with the names their messages use.
namespace Index {
inline constexpr uint32_t Strobe = 0;
inline constexpr uint32_t Encoder = 1;
inline constexpr uint32_t PLL = 2;
inline constexpr uint32_t UserLutParameters = 3;
inline constexpr uint32_t FPNParameters = 4;
inline constexpr uint32_t ChunkData = 5;
inline constexpr uint32_t PatternGenerator = 6;
inline constexpr uint32_t LineDelayIntegration = 7;
inline constexpr uint32_t Sequencer = 8;
inline constexpr uint32_t UnitMap = 10;
inline constexpr uint32_t UART = 11;
inline constexpr uint32_t FrameCombiner = 12;
inline constexpr uint32_t Matrix = 13;
inline constexpr uint32_t ExposureMode = 14;
inline constexpr uint32_t Profilometer = 15;
inline constexpr uint32_t FlashFeature = 16;
inline constexpr uint32_t SubsamplingMode = 17;
} // namespace Index

// The name of a peripheral index; the empty text for one that is not used.
const wchar_t* PeripheralName(uint32_t index) noexcept;

namespace List {
inline constexpr uint32_t FPN = 0;
inline constexpr uint32_t UserLut = 1;
inline constexpr uint32_t UARTBuffers = 2;
} // namespace List

// "FPNList", "UserLut", "UARTBuffers"; the empty text for other numbers.
const wchar_t* ListName(uint32_t list) noexcept;

} // namespace CVynUSB3::PeripheralRegisters
