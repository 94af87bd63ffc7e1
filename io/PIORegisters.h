#pragma once

#include <cstdint>

// The registers of the programmable I/O ports, as the camera lays them out.
namespace CVynUSB3::PIORegisters {

inline constexpr uint64_t kHasPorts = 1ull << 1;       // of the feature presence mask
inline constexpr uint64_t kHasGlobalInfo = 1ull << 11; // of the feature presence mask
inline constexpr uint32_t kPortCount = 0xF0F00414;     // leading one-bits: the ports
inline constexpr uint32_t kArea = 0xF0F00484;          // quadlet offset of the area
inline constexpr uint32_t kBlockStride = 32;
inline constexpr uint32_t kDebounceUnitId = 80;

// The area at (offset OR 0xFC3C0000) x 4, in 32 bits.
inline constexpr uint32_t AreaAddress(uint32_t quadletOffset) noexcept
{
    return (quadletOffset | 0xFC3C0000u) * 4u;
}

// The number of leading one-bits.
inline constexpr uint32_t PortCountOf(uint32_t word) noexcept
{
    uint32_t count = 0;
    while (count < 32 && (word & (0x80000000u >> count)) != 0)
        ++count;
    return count;
}

inline constexpr uint32_t PortBit(uint32_t index) noexcept
{
    return 0x80000000u >> index;
}

// Words of a port's block.
namespace Block {
inline constexpr uint32_t kCapabilities = 0;
inline constexpr uint32_t kConfiguration = 4;
inline constexpr uint32_t kDebounce = 8;
} // namespace Block

// Words shared by all ports, from the area's start.
namespace Shared {
inline constexpr uint32_t kCommit = 0x400;
inline constexpr uint32_t kSelect = 0x404;
inline constexpr uint32_t kFallingEdges = 0x40C;
inline constexpr uint32_t kRisingEdges = 0x410;
inline constexpr uint32_t kInputLevels = 0x414;
inline constexpr uint32_t kOutputLevels = 0x41C;
inline constexpr uint32_t kGlobalInfo = 0x420;
inline constexpr uint32_t kGlobalControl = 0x424;
} // namespace Shared

// Bits of the capabilities (C) and configuration (K) words.
inline constexpr uint32_t kDirection = 1u << 31;      // K: Output
inline constexpr uint32_t kInputCapable = 1u << 31;   // C
inline constexpr uint32_t kOutputCapable = 1u << 30;  // C
inline constexpr uint32_t kPowerOff = 1u << 23;
inline constexpr uint32_t kSlowMode = 1u << 22;
inline constexpr uint32_t kOpenCollectorMode = 1u << 21;
inline constexpr uint32_t kSequenced = 1u << 20;      // C
inline constexpr uint32_t kCustomSource = 1u << 19;
inline constexpr uint32_t kInvert = 1u << 18;
inline constexpr uint32_t kTermination = 1u << 17;
inline constexpr uint32_t kDebounce = 1u << 16;
inline constexpr uint32_t kCustomSourceShift = 4;
inline constexpr uint32_t kFieldMask = 0xFu;

// C: bit 15 - i offers output source i.
inline constexpr uint32_t SourceBit(uint32_t id) noexcept
{
    return 1u << (15 - id);
}

// Global info and control.
inline constexpr uint32_t kHighThreshold = 1u << 2;
inline constexpr uint32_t kHighVoltageOut = 1u << 1;
inline constexpr uint32_t kShutdown = 1u << 0;
inline constexpr uint32_t kInfoVersionShift = 24;

} // namespace CVynUSB3::PIORegisters
