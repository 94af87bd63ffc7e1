#pragma once

#include "sim/RegisterSpace.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

class PeripheralAreaModel;
class RegisterPages;

namespace SequencerRegister {
inline constexpr uint32_t PeripheralIndex = 8;
// Offsets in the peripheral's block.
inline constexpr uint32_t Info = 0;        // 31..28 version, 24 loop available, 7..0 pages
inline constexpr uint32_t Control = 4;     // 31 enabled, 24 loop, 23..16 first, 15..8 last, 7..0 page
inline constexpr uint32_t Reset = 8;       // 29 edge, 28 invert, 23..20 source, 19..16 input
inline constexpr uint32_t ResetCapabilities = 12;     // 31..29 sources, bit 15 - i input i
inline constexpr uint32_t Increment = 16;
inline constexpr uint32_t IncrementCapabilities = 20;

inline constexpr uint32_t Enabled = 1u << 31;
inline constexpr uint32_t ResetPulse = 1u << 26;
inline constexpr uint32_t IncrementPulse = 1u << 25;
inline constexpr uint32_t Loop = 1u << 24;

// Source ids in bits 23..20 of the reset and increment words.
inline constexpr uint32_t External = 0;
inline constexpr uint32_t Software = 1;
inline constexpr uint32_t FrameStart = 2;
inline constexpr uint32_t SourceWord(uint32_t source) { return source << 20; }
} // namespace SequencerRegister

// How a simulated camera's sequencer starts.
struct SimSequencer {
    uint32_t info = 0x11000004; // version 1, loop available, 4 pages
    uint32_t resetCapabilities = 0xE000FFFF;     // every source, inputs 0 to 15
    uint32_t incrementCapabilities = 0xE000FFFF;
    uint32_t control = 0x00000300;               // disabled, pages 0 to 3, page 0
    uint32_t reset = SequencerRegister::SourceWord(SequencerRegister::Software);
    uint32_t increment = SequencerRegister::SourceWord(SequencerRegister::Software);

    uint32_t GetPageCount() const noexcept { return info & 0xFF; }
};

// The sequencer peripheral (8) of a simulated camera: its info, control,
// reset and increment words and their capability words, over the camera's
// register pages. The Page field selects the page the registers show. While
// the sequencer is enabled and the camera streams, the reset event returns
// to FirstPage and the increment event steps towards LastPage, after which
// it goes back to FirstPage with Loop set and stays without; an event comes
// from the source its word names: the software pulses of the control word
// (bits 26 and 25, never stored) or the start of each frame the camera
// sends. A write that carries a pulse selects no page (its page byte is
// the host's last copy). External inputs are not simulated.
class SequencerModel {
public:
    // Adds the peripheral to the area; `pages` must have the page count of
    // the info word and outlive this model.
    SequencerModel(RegisterSpace& space, PeripheralAreaModel& area, RegisterPages& pages, SimSequencer config);
    SequencerModel(const SequencerModel&) = delete;
    SequencerModel& operator=(const SequencerModel&) = delete;

    uint32_t AddressOf(uint32_t offset) const noexcept { return block_ + offset; }
    int GetPage() const;
    // Pages the camera stepped to by itself (reset and increment events).
    uint32_t GetEventSteps() const;
    // The frame start of the streaming side.
    void OnFrameStart();

private:
    struct State;
    static void OnControlWrite(const std::shared_ptr<State>& state, uint32_t written);
    static void Event(State& state, uint32_t wordOffset, uint32_t source);
    static void GoTo(State& state, int page);

    RegisterSpace& space_;
    const uint32_t block_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
