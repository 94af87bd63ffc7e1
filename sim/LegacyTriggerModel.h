#pragma once

#include "sim/FrameStartGate.h"
#include "sim/LegacyTriggerConfig.h"
#include "sim/RegisterSpace.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

namespace LegacyTriggerRegister {
inline constexpr uint32_t Inquiry = 0xF0F00530;
inline constexpr uint32_t Mode = 0xF0F00830;
inline constexpr uint32_t DelayInquiry = 0xF0F00534;
inline constexpr uint32_t DelayControl = 0xF0F00834;
inline constexpr uint32_t SoftwareTrigger = 0xF0F0062C;
// Presence bits of features 12 and 13 in 0xF0F00404.
inline constexpr uint32_t TriggerPresent = 1u << 19;
inline constexpr uint32_t DelayPresent = 1u << 18;
// Mode word.
inline constexpr uint32_t On = 1u << 25;
inline constexpr uint32_t Polarity = 1u << 24;
inline constexpr uint32_t SourceShift = 21;
inline constexpr uint32_t ModeShift = 16;
inline constexpr uint32_t SoftwareSource = 7;
} // namespace LegacyTriggerRegister

// The camera side of the IIDC trigger features: the presence bits of
// features 12 and 13 in 0xF0F00404 (added to those already there), their
// inquiry and control words, and the software trigger 0xF0F0062C.
//
// The camera takes from a mode-word write the on switch, the polarity, the
// source and the mode; it refuses (keeps its word and counts the write) a
// source or mode its inquiry does not offer, an on switch without the
// on/off bit and a polarity change without the polarity bit. A delay
// outside its range is refused the same way.
//
// While the trigger is on the streamer sends one frame per trigger that
// arrives during acquisition, whatever the mode: a write of bit 31 to
// 0xF0F0062C with source 7, an active edge (rising, or falling with the
// polarity bit clear) of the input whose number is the source otherwise.
class LegacyTriggerModel {
public:
    LegacyTriggerModel(RegisterSpace& space, const SimLegacyTrigger& config);
    LegacyTriggerModel(const LegacyTriggerModel&) = delete;
    LegacyTriggerModel& operator=(const LegacyTriggerModel&) = delete;

    // A test drives a trigger input (0 to 6; all start low).
    void DriveInput(uint8_t input, bool high);
    uint32_t GetSoftwareTriggerFires() const;
    // Mode-word and delay writes the camera refused.
    uint32_t GetRefusedWrites() const;
    // Triggers the streamer has used.
    uint64_t GetFrameStartsTaken() const;

    std::shared_ptr<FrameStartGate> GetFrameStartGate() const;

private:
    class Gate;
    struct Counters;

    RegisterSpace& space_;
    std::shared_ptr<Counters> counters_;
    std::shared_ptr<Gate> gate_;
};

} // namespace CVynUSB3::Sim
