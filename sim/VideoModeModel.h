#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

// Addresses of the video format and mode registers the simulator answers.
namespace VideoRegister {
inline constexpr uint32_t FormatInquiry = 0xF0F00100;     // bit 24: partial-scan format (7) offered
inline constexpr uint32_t ModeInquiry = 0xF0F0019C;       // bit 31 - m: mode m offered
inline constexpr uint32_t ModeBlockPointers = 0xF0F002E0; // + 4·m: quadlet offset of mode m's block
inline constexpr uint32_t CurrentMode = 0xF0F00604;       // bits 31..29
inline constexpr uint32_t CurrentFormat = 0xF0F00608;     // bits 31..29
inline constexpr uint32_t ExtendedInquiry = 0xF0F00420;   // present with bit 4 of 0xF0F00408
inline constexpr uint32_t LineGrouping = 0xF0F00F80;      // present with bit 31 of 0xF0F00420
inline constexpr uint32_t SensorType = 0xF0F00F90;        // present with bit 27 of 0xF0F00420
inline constexpr uint32_t PartialScanFormat = 7;
inline constexpr uint32_t ExtendedInquiryPresent = 1u << 4; // in 0xF0F00408
inline constexpr uint32_t HasLineGrouping = 1u << 31;
inline constexpr uint32_t HasSensorType = 1u << 27;

inline constexpr uint32_t PointerAddress(uint32_t mode) { return ModeBlockPointers + 4 * mode; }
// Where a pointer value places a block: only the low 16 bits of 4 × value count.
inline constexpr uint32_t BlockAddressOfPointer(uint32_t value) { return 0xF0F00000u + ((4u * value) & 0xFFFFu); }
} // namespace VideoRegister

// Offsets in a mode's register block (X in bits 31..16, Y in bits 15..0).
namespace ModeBlock {
inline constexpr uint32_t MaxSize = 0x00;
inline constexpr uint32_t UnitSize = 0x04;
inline constexpr uint32_t Position = 0x08;
inline constexpr uint32_t Size = 0x0C;
inline constexpr uint32_t ColorCoding = 0x10;        // bits 31..24
inline constexpr uint32_t ColorCodingInquiry = 0x14; // bit 31 - id
inline constexpr uint32_t CombinerSize = 0x18;
inline constexpr uint32_t ShutterFloorLimits = 0x1C;
inline constexpr uint32_t ShutterFloor = 0x20;       // bits 31..16
inline constexpr uint32_t ExposureMode = 0x24;       // bits 23..16
inline constexpr uint32_t PolarizedOutput = 0x28;    // bits 31..24 current, 13..0 offered
inline constexpr uint32_t BinningInquiry = 0x2C;
inline constexpr uint32_t Binning = 0x30;
inline constexpr uint32_t PacketSizeLimits = 0x34;
inline constexpr uint32_t PacketSize = 0x38;         // bits 31..16
inline constexpr uint32_t FrameRateLimits = 0x3C;    // × the scale of the feature word
inline constexpr uint32_t FrameRate = 0x40;          // float, Hz
inline constexpr uint32_t AdcInquiry = 0x44;
inline constexpr uint32_t AdcResolution = 0x48;      // bits 23..16; bit 0: 0x44 in list form
inline constexpr uint32_t UnitPosition = 0x4C;
inline constexpr uint32_t LinePeriodMinimum = 0x50;
inline constexpr uint32_t LinePeriodMaximum = 0x54;
inline constexpr uint32_t LinePeriod = 0x58;
inline constexpr uint32_t LightMeterStart = 0x5C;
inline constexpr uint32_t LightMeterSize = 0x60;
inline constexpr uint32_t MinSize = 0x64;
inline constexpr uint32_t ChunkMask = 0x68;          // two quadlets, see ModeBlockModel
inline constexpr uint32_t SequencerWord = 0x70;
inline constexpr uint32_t FeatureWord = 0x74;
inline constexpr uint32_t Flags = 0x78;
inline constexpr uint32_t ValueSetting = 0x7C;
inline constexpr uint32_t SecondPolarizedOutput = 0x80;
inline constexpr uint32_t BlockBytes = 0x84;          // bytes the block spans

// Commands written to 0x7C; a read shows bit 0 when the block is present.
inline constexpr uint32_t ApplyValues = 0x40000000;     // geometry, coding, ADC, binning factors, ...
inline constexpr uint32_t ApplyPacketSize = 0x10000000; // packet size, PreserveRates, DisableOverlap
inline constexpr uint32_t ApplyLightMeter = 0x20000000; // light-meter region
inline constexpr uint32_t BlockPresent = 1u << 0;

// Feature word bits.
inline constexpr uint32_t HasFrameRate = 0x1;
inline constexpr uint32_t HasLinePeriod = 0x2;
inline constexpr uint32_t HasLightMeter = 0x4;
inline constexpr uint32_t HasPacketSize = 0x8;
inline constexpr uint32_t HasAdcResolution = 0x10;
inline constexpr uint32_t HasChunkData = 0x20;
inline constexpr uint32_t HasBinning = 0x40;
inline constexpr uint32_t ScaleCodeShift = 7; // bits 8..7: scale 100, 10, 1, 1
inline constexpr uint32_t ScaleCodeMask = 0x180;
inline constexpr uint32_t HasSequencerWord = 0x200;
inline constexpr uint32_t HasPreserveRates = 0x400;
inline constexpr uint32_t HasFrameCombiner = 0x800;
inline constexpr uint32_t HasDisableOverlap = 0x1000;
inline constexpr uint32_t HasShutterFloor = 0x2000;
inline constexpr uint32_t HasIsometricBinning = 0x4000;
inline constexpr uint32_t HasExposureMode = 0x8000;
inline constexpr uint32_t HasPolarizedOutput = 0x10000;
inline constexpr uint32_t HasDualVideoOutput = 0x20000;

// Mode flags (0x78).
inline constexpr uint32_t EnableChunkData = 1u << 31;
inline constexpr uint32_t PreserveRates = 1u << 30;
inline constexpr uint32_t DisableOverlap = 1u << 29;
inline constexpr uint32_t DualVideoOutputEnable = 1u << 28;

// The frame-rate scale of a feature word: 100 ÷ 10^c, and 1 when that is 0.
inline constexpr uint32_t FrameRateScale(uint32_t featureWord)
{
    const uint32_t code = (featureWord & ScaleCodeMask) >> ScaleCodeShift;
    return code == 0 ? 100 : code == 1 ? 10 : 1;
}
inline constexpr uint32_t Pair(uint32_t x, uint32_t y) { return (x & 0xFFFF) << 16 | (y & 0xFFFF); }
} // namespace ModeBlock

// One partial-scan mode of a simulated camera: what its register block
// offers and starts with, and the figures of its timing model (see
// ModeTiming.h). Plain data; values are written to the block as given, so
// a test can make the camera report ids or sizes a camera should not.
struct VideoModeModel {
    uint8_t mode = 0;
    // The value of the mode's pointer register; empty: 0x3C4A00 + 0x40·mode
    // (blocks 256 bytes apart from 0xF0F02800).
    std::optional<uint32_t> blockPointer;
    bool blockPresent = true; // 0x7C bit 0; without it the feature word is not valid
    uint32_t features = ModeBlock::HasFrameRate | ModeBlock::HasLinePeriod | ModeBlock::HasLightMeter |
                        ModeBlock::HasPacketSize | ModeBlock::HasAdcResolution | ModeBlock::HasBinning |
                        ModeBlock::HasPreserveRates | ModeBlock::HasDisableOverlap | ModeBlock::HasShutterFloor |
                        1u << ModeBlock::ScaleCodeShift; // scale 10

    // Geometry at binning 1; the largest size follows the binning factors.
    uint16_t sensorWidth = 1024;
    uint16_t sensorHeight = 768;
    uint16_t unitSizeX = 8, unitSizeY = 2;   // 0 stays 0: a faulty camera
    uint16_t unitStartX = 4, unitStartY = 2; // 0 stands for the unit size
    // The smallest-size register (X hi, Y lo); empty: the register is missing
    // and its reads answer the address error.
    std::optional<uint32_t> minSizeWord = ModeBlock::Pair(64, 64);
    // Start and size; a size of 0 is the largest size.
    uint16_t startX = 0, startY = 0, sizeX = 0, sizeY = 0;

    uint8_t colorCoding = 0; // Mono 8
    std::vector<uint8_t> offeredCodings = {0, 5}; // Mono 8, Mono 16
    uint32_t combinerSize = 1;
    uint16_t shutterFloorMinimum = 10;   // in the Shutter's unit (µs)
    uint16_t shutterFloor = 10;
    uint8_t exposureMode = 0;            // 0x24 bits 23..16
    uint8_t polarizedOutput = 0;
    uint16_t offeredPolarizedOutputs = 0; // bit i: output i
    uint8_t secondPolarizedOutput = 0;
    // Sum and Average, vertical 2 and 4, Centered, horizontal 2 and 4.
    uint32_t binningInquiry = 0xC0038003;
    uint32_t binning = 0; // 0x30: mode 31..28, vertical ÷ 2 23..16, properties 15..8, horizontal ÷ 2 7..0
    uint16_t minimumPacketSize = 1; // in KiB
    uint16_t maximumPacketSize = 64;
    uint16_t packetSize = 0;         // 0: the largest
    std::optional<float> frameRate;  // empty: the largest the timing allows
    float minimumFrameRate = 1.0f;
    float frameRateCap = 500.0f;     // the sensor never runs faster
    // Runs at the largest rate its timing allows, to the float's precision,
    // while 0x3C holds that rate rounded down to whole steps of the scale:
    // 0x40 may then lie up to one step above the maximum of the limits.
    bool runsAtUnroundedRate = false;
    uint32_t adcInquiry = 0x0008000C; // range form: 8 to 12 bits
    bool adcListForm = false;
    uint8_t adcBits = 8;
    uint32_t lightMeterStart = 0, lightMeterSize = 0; // 0 size: the largest size
    uint32_t sequencerWord = 0;
    bool sequencerWordMissing = false; // 0x70 answers the address error although the feature word announces it
    uint64_t chunkMask = 0;
    uint32_t flags = 0;

    // Timing model.
    uint32_t baseLinePeriod = 1000;    // 10 ns units, at 8 bits of ADC resolution
    uint32_t maximumLinePeriod = 100000;
    uint32_t frameOverheadMicroseconds = 100;
    uint32_t packetsPerSecond = 8000;
};

// The video register map of a simulated camera.
struct SimVideo {
    bool partialScan = true;      // 0xF0F00100 bit 24
    // The modes offered, each with its block; an 8-mode-capable camera
    // offering modes 0 and 1 by default.
    std::vector<VideoModeModel> modes = DefaultModes();
    uint8_t currentMode = 0;
    uint8_t currentFormat = VideoRegister::PartialScanFormat;
    // 0xF0F00420 (bit 4 of 0xF0F00408 is set with it); empty: 0 when the
    // camera sets that bit anyway (it also announces 0xF0F0041C), else no register.
    std::optional<uint32_t> extendedInquiry;
    uint32_t sensorType = 0;      // 0xF0F00F90: bit 0 colour
    uint32_t lineGrouping = 0;    // 0xF0F00F80

    static std::vector<VideoModeModel> DefaultModes();
    // A colour camera's codings: Mono 8, Raw 8, RGB 24, Raw 16.
    static SimVideo Colour();
};

// How the acquisition register 0xF0F00614 follows what the host writes.
struct SimAcquisition {
    bool startedByAnotherProcess = false; // bit 31 set from the start
    // Reads after a change that still show the state before it.
    uint32_t readsBeforeFollowing = 0;
    bool neverStarts = false;
    bool neverStops = false;
};

} // namespace CVynUSB3::Sim
