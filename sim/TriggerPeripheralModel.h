#pragma once

#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterSpace.h"
#include "sim/SimTriggers.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

namespace TriggerPeripheral {
inline constexpr uint32_t StrobeIndex = 0;
inline constexpr uint32_t EncoderIndex = 1;
inline constexpr uint32_t PLLIndex = 2;
inline constexpr uint32_t EncoderResetPulse = 1u << 27;
inline constexpr uint32_t EncoderResetAvailable = 1u << 26;
inline constexpr uint32_t EncoderWidePosition = 1u << 15;
} // namespace TriggerPeripheral

// The camera side of the strobe (peripheral 0), encoder (1) and PLL (2),
// each laid over its block in the peripheral area when configured.
//
// Strobe: +0 and +4 hold a delay under its read-only maximum; a delay above
// the maximum is refused. PLL: the control word takes a source and input
// line it offers, bit 0 shows Locked (set by a test); the ratio (divisor
// high, multiplier low) takes values within the limits at +12 and +16.
// Encoder: the control word keeps its read-only bits 26 and 15 and takes
// input lines and reset settings it offers; the reset pulse (bit 27) zeroes
// the position and reads back 0; the position at +8 is what a test drives,
// all 32 bits of it (the host keeps 16 of them when bit 15 is clear).
// Refused writes leave the register as it was and are counted.
class TriggerPeripheralModel {
public:
    TriggerPeripheralModel(RegisterSpace& space, PeripheralAreaModel& area, const SimTriggers& config);
    TriggerPeripheralModel(const TriggerPeripheralModel&) = delete;
    TriggerPeripheralModel& operator=(const TriggerPeripheralModel&) = delete;

    uint32_t GetBlockAddress(uint32_t index) const noexcept { return area_.GetBlockAddress(index); }

    void SetPLLLocked(bool locked);
    void SetEncoderPosition(uint32_t position);
    uint32_t GetEncoderPosition() const;
    // The position as the encoder counts it: its low 16 bits unless the
    // counter is 32 bits wide (control bit 15); 0 without an encoder.
    uint32_t GetEncoderCount() const;
    uint32_t GetEncoderResets() const;
    uint32_t GetRefusedWrites() const;

private:
    struct State;

    void LayBlock(uint32_t index);
    void DefineStrobe(const SimStrobe& strobe);
    void DefinePLL(const SimPLL& pll);
    void DefineEncoder(const SimEncoder& encoder);

    RegisterSpace& space_;
    PeripheralAreaModel& area_;
    std::shared_ptr<State> state_;
    bool hasEncoder_ = false;
};

} // namespace CVynUSB3::Sim
