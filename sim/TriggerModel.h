#pragma once

#include "sim/FrameStartGate.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterSpace.h"
#include "sim/SimTriggers.h"
#include "sim/TriggerPeripheralModel.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

namespace TriggerRegister {
inline constexpr uint32_t HasTriggers = 1u << 2; // of 0xF0F00408
inline constexpr uint32_t Presence = 0xF0F00418;
inline constexpr uint32_t AreaOffset = 0xF0F00488;
inline constexpr uint32_t SoftwareTrigger = 0xF0F0062C;
inline constexpr uint32_t BlockStride = 32;
inline constexpr uint32_t FrameStartIndex = 1;
// Words of a trigger's block.
inline constexpr uint32_t Control = 0;
inline constexpr uint32_t Capabilities = 4;
inline constexpr uint32_t Delay = 8;
inline constexpr uint32_t EncoderInterval = 12;
inline constexpr uint32_t ErrorCounter = 16;
inline constexpr uint32_t EncoderDelay = 20;
// Control word.
inline constexpr uint32_t Commit = 1u << 31;
inline constexpr uint32_t Enabled = 1u << 30;
inline constexpr uint32_t DetectEdge = 1u << 29;
inline constexpr uint32_t InvertInput = 1u << 28;
inline constexpr uint32_t EnablingLocked = 1u << 4;
} // namespace TriggerRegister

// The camera side of the triggers: bit 2 of 0xF0F00408, the presence word
// 0xF0F00418, the area offset 0xF0F00488, a 32-byte block per present
// trigger, the software-trigger register 0xF0F0062C, the input lines a test
// drives, and the strobe, PLL and encoder peripherals.
//
// A trigger's control word is taken only from a write that carries the
// commit bit 31, which reads back 0; the capability bits, the maxima and the
// error counter are the camera's own. A timing value written to +8, +12 or
// +20 waits until the next committed control write, which applies it when
// it is within its range (an encoder interval of at least 1). A source or
// input line the capabilities do not offer, an enable switch changed while
// the camera acquires with bit 4 set, or a write without the commit bit is
// refused: the registers keep their values and the write is counted.
//
// While the frame-start trigger is enabled the streamer sends one frame per
// trigger that arrives during acquisition: a software trigger with source
// Software, an active edge of the selected input line (rising, or falling
// when inverted) with source External; with other sources none.
class TriggerModel {
public:
    TriggerModel(RegisterSpace& space, PeripheralAreaModel& area, const SimTriggers& config);
    TriggerModel(const TriggerModel&) = delete;
    TriggerModel& operator=(const TriggerModel&) = delete;

    uint32_t GetBlockAddress(uint32_t index) const noexcept;
    // The camera's trigger error counter (+16).
    void SetErrorCount(uint32_t index, uint16_t errors);
    // A test drives an input line to a level (all start low).
    void DriveInput(uint8_t line, bool high);

    // Writes of the fire bit to 0xF0F0062C.
    uint32_t GetSoftwareTriggerFires() const;
    // Writes the camera refused, here and in the peripherals.
    uint32_t GetRefusedWrites() const;
    // Frame-start triggers the streamer has used.
    uint64_t GetFrameStartsTaken() const;

    std::shared_ptr<FrameStartGate> GetFrameStartGate() const;
    TriggerPeripheralModel& GetPeripherals() noexcept { return peripherals_; }

private:
    class FrameStart;
    struct State;

    void DefineTrigger(uint32_t index, const SimTrigger& trigger);

    RegisterSpace& space_;
    uint32_t area_;
    std::shared_ptr<State> state_;
    std::shared_ptr<FrameStart> frameStart_;
    TriggerPeripheralModel peripherals_;
};

} // namespace CVynUSB3::Sim
