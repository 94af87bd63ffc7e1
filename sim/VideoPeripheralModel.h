#pragma once

#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterSpace.h"
#include "sim/SimVideoPeripherals.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace CVynUSB3::Sim {

namespace VideoPeripheral {
inline constexpr uint32_t ChunkDataIndex = 5;
inline constexpr uint32_t PatternGeneratorIndex = 6;
inline constexpr uint32_t LineDelayIndex = 7;
inline constexpr uint32_t FrameCombinerIndex = 12;
inline constexpr uint32_t ExposureModeIndex = 14;
inline constexpr uint32_t SubsamplingIndex = 17;
inline constexpr uint8_t FlipInquiryIndex = 28;
inline constexpr uint32_t FlipInquiry = 0xF0F00570;
inline constexpr uint32_t FlipControl = 0xF0F00870;
} // namespace VideoPeripheral

// The camera side of the small video peripherals (chunk data, pattern
// generator, line delay, frame combiner, exposure mode, subsampling) laid
// over their blocks in the peripheral area, and of the flip register pair.
// The camera keeps what it owns: read-only words ignore writes; a value it
// cannot take (an exponent, mode, input or flip it does not offer, a
// time-out above its maximum, a change the camera refuses while acquiring)
// leaves the register as it was and counts as a refused write, so a
// library that writes what it must not is seen, not forgiven.
//
// The chunk peripheral's field mask at +0x04 is a little-endian 64-bit
// value over two quadlets: +0x04 holds bits 31..0, +0x08 bits 63..32. Its
// time stamp at +0x20 is the camera clock (CameraClockReading), running
// from the model's construction (the camera's power-up).
class VideoPeripheralModel {
public:
    VideoPeripheralModel(RegisterSpace& space, PeripheralAreaModel& area, const SimVideoPeripherals& config);
    VideoPeripheralModel(const VideoPeripheralModel&) = delete;
    VideoPeripheralModel& operator=(const VideoPeripheralModel&) = delete;

    uint32_t GetBlockAddress(uint32_t index) const noexcept { return area_.GetBlockAddress(index); }

    // Writes the camera ignored, and manual flushes of the frame combiner.
    uint32_t GetRefusedWrites() const;
    uint32_t GetFlushes() const;

    // Fault hooks: reads answer this id in the flip control's bits 3..0 /
    // the subsampling mode's low byte; empty: the camera's own.
    void SetFlipReadBack(std::optional<uint8_t> mode);
    void SetSubsamplingReadBack(std::optional<uint8_t> mode);

    // The camera's current values.
    uint32_t GetFlipControl() const;
    uint32_t GetLineDelayControl() const;
    uint32_t GetSubsamplingMode() const;
    uint32_t GetTimeStampControl() const;
    // The camera clock (+0x20) at `when`, in the unit of the time-stamp
    // exponent in effect now; 0 without the chunk-data peripheral.
    uint32_t GetTimeStampAt(std::chrono::steady_clock::time_point when) const;
    uint32_t GetFrameCombinerFlags() const;
    uint32_t GetFrameCombinerTimeout() const;
    uint32_t GetFrameCombinerInput() const;
    uint32_t GetPatternControl() const;

    // Offsets inside the blocks.
    static constexpr uint32_t ChunkInquiry = 0x00;
    static constexpr uint32_t ChunkFieldsLow = 0x04;
    static constexpr uint32_t ChunkFieldsHigh = 0x08;
    static constexpr uint32_t ChunkRawSize = 0x18;
    static constexpr uint32_t ChunkTimeStampControl = 0x1C;
    static constexpr uint32_t ChunkTimeStamp = 0x20;
    static constexpr uint32_t CombinerInformation = 0x00;
    static constexpr uint32_t CombinerMaxTimeout = 0x04;
    static constexpr uint32_t CombinerTimeout = 0x08;
    static constexpr uint32_t CombinerFlags = 0x0C;
    static constexpr uint32_t CombinerInput = 0x10;

private:
    struct State;

    std::function<void()> Refuser() const;
    void LayBlock(uint32_t index);
    void DefineChunkData(const SimChunkData& chunk);
    void DefinePatternGenerator(const SimPatternGenerator& pattern);
    void DefineLineDelay(const SimLineDelay& lineDelay);
    void DefineFrameCombiner(const SimFrameCombiner& combiner);
    void DefineExposureMode(const SimExposureMode& exposure);
    void DefineSubsampling(const SimSubsampling& subsampling);
    void DefineFlip(const SimFlip& flip);
    uint32_t PeekIfDefined(uint32_t address) const;

    RegisterSpace& space_;
    PeripheralAreaModel& area_;
    std::shared_ptr<State> state_;
    std::optional<SimChunkData> chunk_;
    std::chrono::steady_clock::time_point powerUp_;
};

} // namespace CVynUSB3::Sim
