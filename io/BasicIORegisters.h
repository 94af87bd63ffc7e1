#pragma once

#include <cstdint>

namespace CVynUSB3::BasicIORegisters {

// Bit 6 of 0xF0F00408: the strobe registers exist.
inline constexpr uint32_t kCapabilities = 0xF0F00408;
inline constexpr uint32_t kHasStrobe = 1u << 6;
// Bit 0: the strobe is available.
inline constexpr uint32_t kStrobeCapability = 0xF0F01004;
// Bit 0: the strobe is enabled; the other bits are written back as read.
inline constexpr uint32_t kStrobeControl = 0xF0F01008;
inline constexpr uint32_t kStrobeEnabled = 1u << 0;
// Line p: bit 16 + p its level, bit 8 + p a latched rising edge, bit p a
// latched falling edge.
inline constexpr uint32_t kLineStatus = 0xF0F01104;
// Bit p drives line p.
inline constexpr uint32_t kLineOutputs = 0xF0F01108;

inline constexpr uint32_t kEdgeFlags = 0xFFFFu;
inline constexpr uint32_t kLevelShift = 16;
inline constexpr uint32_t kRisingShift = 8;
// Edge flags exist for 8 lines only: beyond, a line's flags would be
// another line's.
inline constexpr uint32_t kMaxLines = 8;

} // namespace CVynUSB3::BasicIORegisters
