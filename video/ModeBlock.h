#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The register block of one partial-scan video mode: offsets from the block
// start, the feature word's bits, the mode flags and the value-setting
// commands. In every two-value quadlet X (or the minimum) is bits 31..16.
namespace ModeBlock {

inline constexpr uint32_t kMaxSize = 0x00;
inline constexpr uint32_t kUnitSize = 0x04;
inline constexpr uint32_t kPosition = 0x08;
inline constexpr uint32_t kSize = 0x0C;
inline constexpr uint32_t kColorCoding = 0x10;
inline constexpr uint32_t kColorCodingInquiry = 0x14;
inline constexpr uint32_t kFrameCombinerSize = 0x18;
inline constexpr uint32_t kShutterFloorLimits = 0x1C;
inline constexpr uint32_t kShutterFloor = 0x20;
inline constexpr uint32_t kExposureMode = 0x24;
inline constexpr uint32_t kPolarizedOutput = 0x28;
inline constexpr uint32_t kBinningInquiry = 0x2C;
inline constexpr uint32_t kBinning = 0x30;
inline constexpr uint32_t kPacketSizeLimits = 0x34;
inline constexpr uint32_t kPacketSize = 0x38;
inline constexpr uint32_t kFrameRateLimits = 0x3C;
inline constexpr uint32_t kFrameRate = 0x40;
inline constexpr uint32_t kADCInquiry = 0x44;
inline constexpr uint32_t kADCResolution = 0x48;
inline constexpr uint32_t kUnitPosition = 0x4C;
inline constexpr uint32_t kLinePeriodMin = 0x50;
inline constexpr uint32_t kLinePeriodMax = 0x54;
inline constexpr uint32_t kLinePeriod = 0x58;
inline constexpr uint32_t kLightMeterStart = 0x5C;
inline constexpr uint32_t kLightMeterSize = 0x60;
inline constexpr uint32_t kMinSize = 0x64;
// 64 bits as one 8-byte block, little-endian: bits 31..0 in the first quadlet.
inline constexpr uint32_t kChunkMask = 0x68;
inline constexpr uint32_t kSequencerWord = 0x70;
inline constexpr uint32_t kFeatureWord = 0x74;
inline constexpr uint32_t kModeFlags = 0x78;
// Read: bit 0 says the block is present. Write: a value-setting command.
inline constexpr uint32_t kValueSetting = 0x7C;
inline constexpr uint32_t kSecondPolarizedOutput = 0x80;

// The first mode-block pointer; mode m's is 4 * m further.
inline constexpr uint32_t kBlockPointerBase = 0xF0F002E0;
inline constexpr uint32_t kRegisterBase = 0xF0F00000;

// Bit 0 of the value-setting register on read.
inline constexpr uint32_t kBlockPresent = 0x1;

// Value-setting commands: the camera applies what was written and
// recomputes what depends on it.
inline constexpr uint32_t kApplyFormat = 0x40000000;      // bit 30
inline constexpr uint32_t kApplyLightMeter = 0x20000000;  // bit 29
inline constexpr uint32_t kApplyTiming = 0x10000000;      // bit 28

// Mode flags (offset 0x78).
inline constexpr uint32_t kEnableChunkData = 0x80000000;
inline constexpr uint32_t kPreserveRates = 0x40000000;
inline constexpr uint32_t kDisableOverlap = 0x20000000;
inline constexpr uint32_t kDualVideoOutputEnable = 0x10000000;

// Sequencer word (offset 0x70): what the sequencer changes per page.
inline constexpr uint32_t kSequencedGeometry = 1u << 29;
inline constexpr uint32_t kSequencedFrameRate = 1u << 15;
inline constexpr uint32_t kSequencedLinePeriod = 1u << 9;

// A two-value quadlet: X (or the minimum) in bits 31..16.
constexpr uint32_t Pack(uint16_t high, uint16_t low) noexcept
{
    return (static_cast<uint32_t>(high) << 16) | low;
}

} // namespace ModeBlock

// The feature word (offset 0x74) of a mode: a setting is offered when its bit is set.
namespace ModeFeature {
inline constexpr uint32_t kFrameRate = 0x1;
inline constexpr uint32_t kLinePeriod = 0x2;
inline constexpr uint32_t kLightMeterROI = 0x4;
inline constexpr uint32_t kPacketSize = 0x8;
inline constexpr uint32_t kADCResolution = 0x10;
inline constexpr uint32_t kChunkData = 0x20;
inline constexpr uint32_t kBinning = 0x40;
inline constexpr uint32_t kFrameRateScale = 0x180;
inline constexpr uint32_t kFrameRateScaleShift = 7;
inline constexpr uint32_t kSequencerWord = 0x200;
inline constexpr uint32_t kPreserveRates = 0x400;
inline constexpr uint32_t kFrameCombiner = 0x800;
inline constexpr uint32_t kDisableOverlap = 0x1000;
inline constexpr uint32_t kShutterFloor = 0x2000;
inline constexpr uint32_t kIsometricBinning = 0x4000;
inline constexpr uint32_t kExposureMode = 0x8000;
inline constexpr uint32_t kPolarizedOutput = 0x10000;
inline constexpr uint32_t kDualVideoOutput = 0x20000;
inline constexpr uint32_t kProfilometerMode = 0x20000000;
inline constexpr uint32_t kDequarteredMode = 0x40000000;
// Any of these makes the inquiry read the mode flags.
inline constexpr uint32_t kUsesModeFlags = kChunkData | kPreserveRates | kDisableOverlap;
} // namespace ModeFeature

} // namespace CVynUSB3
