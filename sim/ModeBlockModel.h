#pragma once

#include "sim/ModeTiming.h"
#include "sim/RegisterSpace.h"
#include "sim/VideoModeModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

class FeatureRegisterModel;

// The register block of one partial-scan mode, plugged into the camera's
// register space at the address its pointer gives. The camera plays its
// part:
// - Latched values: a write to the block is held and takes effect only at
//   the value-setting command (offset 0x7C) that applies it; until then
//   reads show the value in effect. 0x40000000 applies the image size, the
//   vertical position, colour coding, combiner size, shutter floor, exposure
//   mode, ADC resolution, binning factors, chunk mask (while chunk data is
//   on; while it is off a mask takes effect at its write), EnableChunkData
//   and DualVideoOutputEnable; 0x10000000 the packet size, PreserveRates and
//   DisableOverlap; 0x20000000 the light-meter region.
// - Values that take effect at once: frame rate, line period, binning mode
//   and properties, the polarised outputs, and the horizontal position (a
//   horizontal shift changes nothing that depends on it).
// - 0x40000000 and 0x10000000 then recompute what depends on the settings:
//   largest size and units after binning (sensor size and units ÷ factor,
//   the geometry and the light-meter region clamped into them), packet-size,
//   frame-rate and line-period limits by ComputeModeTiming, the shutter-floor
//   maximum (the frame period in µs at the largest rate, the floor clamped
//   into it) and, with a feature model and while this is
//   the current mode, the Shutter's range (its maximum that frame period,
//   the exposure clamped into it). Without PreserveRates the frame rate
//   becomes the new maximum and the line period the new minimum; with it
//   both stay, clamped into the new limits.
// - Reads of 0x7C show bit 0 when the block is present.
// The chunk-data field mask at 0x68 is a little-endian 64-bit value over
// two quadlets: the quadlet at +0 holds bits 31..0, the one at +4 bits
// 63..32, so an 8-byte block read or write carries it byte for byte.
//
// Destroy it before the feature model it was given; it detaches from its
// hooks.
class ModeBlockModel {
public:
    static constexpr uint8_t ShutterIndex = 7;

    ModeBlockModel(RegisterSpace& space, VideoModeModel model, FeatureRegisterModel* features = nullptr);
    ~ModeBlockModel();
    ModeBlockModel(const ModeBlockModel&) = delete;
    ModeBlockModel& operator=(const ModeBlockModel&) = delete;

    uint8_t GetMode() const noexcept { return model_.mode; }
    const VideoModeModel& GetModel() const noexcept { return model_; }
    uint32_t GetPointerValue() const noexcept { return pointer_; }
    uint32_t GetBlockAddress() const noexcept { return VideoRegister::BlockAddressOfPointer(pointer_); }
    uint32_t AddressOf(uint32_t offset) const noexcept { return GetBlockAddress() + offset; }

    // Offsets whose written value still waits for its command (0x78 once
    // for either group of flags), in rising order.
    std::vector<uint32_t> GetUnappliedOffsets() const;
    bool HasUnappliedValues() const { return !GetUnappliedOffsets().empty(); }
    // Gives the Shutter of the feature model the range of this mode (done
    // by the commands while this is the current mode).
    void MoveShutterRange();
    // Value-setting commands received with this bit (0x40000000,
    // 0x10000000 or 0x20000000) set.
    uint32_t GetCommandCount(uint32_t command) const;

private:
    struct Latch {
        uint32_t offset;
        uint32_t mask;
        uint32_t command;
    };
    static constexpr size_t LatchCount = 15;
    static const std::array<Latch, LatchCount> Latches;

    struct State {
        mutable std::mutex mutex;
        bool attached = true;
        std::array<std::optional<uint32_t>, LatchCount> pending;
        uint32_t valueCommands = 0, packetCommands = 0, lightMeterCommands = 0;
        uint32_t framePeriod = 0; // µs, at the largest rate
    };
    void DefineRegisters();
    void OnLatchedWrite(size_t latch, uint32_t written);
    void OnCommand(uint32_t command);
    // Computes the dependent values (at build: from the model's starting
    // values); returns the frame period in µs for the Shutter.
    uint32_t Recompute(bool initial);
    void FollowShutter(uint32_t framePeriodMicroseconds);
    bool IsCurrentMode() const;
    uint32_t Read(uint32_t offset) const { return space_.Peek(AddressOf(offset)); }
    void Write(uint32_t offset, uint32_t value) { space_.Poke(AddressOf(offset), value); }

    RegisterSpace& space_;
    const VideoModeModel model_;
    FeatureRegisterModel* const features_;
    const uint32_t pointer_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
