/*
 * Models the basic I/O block around a shared State of line levels and latched edges, which the
 * status hook, the outputs hook and DriveLine all use. Construction checks the line count,
 * optionally adds the strobe words and the capability bit, and then defines the status and outputs
 * words. The status word's read hook clears the edges it reports. The outputs word's write hook
 * keeps only the existing lines and, when they are wired, drives the levels to match.
 */
#include "sim/BasicIOModel.h"

#include "core/Exception.h"
#include "sim/DeviceRegisters.h"

namespace CVynUSB3::Sim {

namespace BR = BasicIORegister;

// Guarded by the register space's lock: the hooks run under it, and the
// model's own calls go through Exclusive.
struct BasicIOModel::State {
    uint32_t lineMask = 0;
    uint32_t levels = 0;
    uint32_t rising = 0;
    uint32_t falling = 0;

    // Sets the levels of the lines in `lines` to those bits of `high`,
    // latching an edge for each line that changes.
    void Drive(uint32_t lines, uint32_t high)
    {
        // Example with lineMask 0x3F and levels 0b01: Drive(0b11, 0b10) gives changed 0b11, sets
        // rising 0b10 and falling 0b01, and leaves levels at 0b10.
        const uint32_t changed = (levels ^ high) & lines & lineMask;
        rising |= changed & high;
        falling |= changed & ~high;
        levels ^= changed;
    }
};

BasicIOModel::BasicIOModel(RegisterSpace& space, const SimBasicIO& config)
    : space_(space), state_(std::make_shared<State>())
{
    if (config.lines > 8)
        throw ArgumentOutOfRangeException(L"lines");
    // Six lines give 0x3F, and zero lines give 0, so nothing can then be driven. With the limit of
    // 8 lines the shift stays well within 32 bits.
    state_->lineMask = (1u << config.lines) - 1u;
    if (config.outputsWiredToLines)
        state_->levels = config.outputs & state_->lineMask;
    if (config.hasStrobeBlock) {
        // If the capability word is already defined, the strobe bit is ORed in and its other bits
        // are kept.
        if (space_.IsDefined(CameraRegister::CapabilityInquiry))
            space_.Poke(CameraRegister::CapabilityInquiry, space_.Peek(CameraRegister::CapabilityInquiry) | BR::HasStrobe);
        else
            space_.Define(CameraRegister::CapabilityInquiry, {BR::HasStrobe, RegisterAccess::ReadOnly});
        space_.Define(BR::StrobeCapability, {config.strobeAvailable ? 1u : 0u, RegisterAccess::ReadOnly});
        space_.Define(BR::StrobeControl, {config.strobeControl});
    }

    RegisterDefinition status{0, RegisterAccess::ReadOnly};
    status.onRead = [state = state_](RegisterSpace&, uint32_t) {
        // Levels sit in bits 16 + p, rising edges in 8 + p and falling edges in p. Clearing the
        // edges after building the word makes each edge show in exactly one read.
        const uint32_t shown = state->levels << 16 | state->rising << 8 | state->falling;
        state->rising = 0;
        state->falling = 0;
        return shown;
    };
    space_.Define(BR::LineStatus, std::move(status));

    const uint32_t mask = state_->lineMask;
    RegisterDefinition outputs{config.outputs & mask};
    outputs.onWrite = [mask, wired = config.outputsWiredToLines, state = state_](RegisterSpace& written,
                                                                                  uint32_t value) {
        written.Poke(BR::LineOutputs, value & mask);
        if (wired)
            state->Drive(mask, value);
    };
    space_.Define(BR::LineOutputs, std::move(outputs));
}

void BasicIOModel::DriveLine(uint32_t line, bool high)
{
    space_.Exclusive([this, line, high] {
        if (line >= 8)
            return;
        const uint32_t bit = 1u << line;
        state_->Drive(bit, high ? bit : 0u);
    });
}

uint32_t BasicIOModel::GetOutputs() const
{
    return space_.Peek(BR::LineOutputs);
}

bool BasicIOModel::GetStrobeEnabled() const
{
    return space_.IsDefined(BR::StrobeControl) && (space_.Peek(BR::StrobeControl) & 1u) != 0;
}

} // namespace CVynUSB3::Sim
