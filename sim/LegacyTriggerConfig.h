#pragma once

#include <cstdint>
#include <optional>

namespace CVynUSB3::Sim {

// What the IIDC trigger features of a simulated reduced camera hold at
// start; plain data. Bits of the words are the camera's register bits.

// Feature 13 (0xF0F00534, 0xF0F00834): an integer in bits 11..0.
struct SimLegacyTriggerDelay {
    // Integer presence, readable, writable, range 0..4095.
    uint32_t inquiry = 0x89000FFFu;
    uint32_t control = 0x80000000u;
};

// Feature 12 (0xF0F00530, 0xF0F00830) and the software trigger 0xF0F0062C.
struct SimLegacyTrigger {
    // 31..30 presence, 27 readable, 26 on/off, 25 polarity settable; bit
    // 23 - i offers source i (7: software); bit 15 - i offers mode i. By
    // default sources 0 and 7, modes 0 and 1.
    uint32_t inquiry = 0x8E81C000u;
    // 25 on, 24 polarity (set: the input is taken as it is), 23..21 source,
    // 19..16 mode. Off, source 0, mode 0.
    uint32_t mode = 0x81000000u;
    std::optional<SimLegacyTriggerDelay> delay = SimLegacyTriggerDelay{};
};

} // namespace CVynUSB3::Sim
