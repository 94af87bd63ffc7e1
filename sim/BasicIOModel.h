#pragma once

#include "sim/BasicIOConfig.h"
#include "sim/RegisterSpace.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

namespace BasicIORegister {
inline constexpr uint32_t HasStrobe = 1u << 6; // of 0xF0F00408
inline constexpr uint32_t StrobeCapability = 0xF0F01004;
inline constexpr uint32_t StrobeControl = 0xF0F01008;
inline constexpr uint32_t LineStatus = 0xF0F01104;
inline constexpr uint32_t LineOutputs = 0xF0F01108;
} // namespace BasicIORegister

// The camera side of the reduced camera's basic I/O block: bit 6 of
// 0xF0F00408 with the strobe words 0xF0F01004 and 0xF0F01008, the line
// status 0xF0F01104 and the outputs 0xF0F01108.
//
// Line levels are driven by a test, or by the outputs themselves when they
// are wired back to the lines. Each change latches an edge (rising:
// bit 8 + p, falling: bit p of the status word) until a read of the status
// word, which shows it once and clears it; the levels show in bits 16 + p.
// The outputs keep the bits of the lines the camera has.
class BasicIOModel {
public:
    BasicIOModel(RegisterSpace& space, const SimBasicIO& config);
    BasicIOModel(const BasicIOModel&) = delete;
    BasicIOModel& operator=(const BasicIOModel&) = delete;

    // A test drives a line (all start low); lines the camera lacks are
    // ignored.
    void DriveLine(uint32_t line, bool high);
    uint32_t GetOutputs() const;
    bool GetStrobeEnabled() const;

private:
    struct State;

    RegisterSpace& space_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
