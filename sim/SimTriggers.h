#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace CVynUSB3::Sim {

// What the trigger side of a simulated camera holds at start; plain data.
// Bits of the words are the camera's register bits.

// One hardware trigger's block.
struct SimTrigger {
    // +4: bit 31 - i offers source i (0 to 4), bit 15 - i offers input line i.
    uint32_t capabilities = 0xF800FFFF;
    // +0 without the commit bit: the switches, source (23..20), input line
    // (19..16) and the read-only bits 4..0 (enabling locked while acquiring,
    // encoder delay, error counter, delay, encoder interval available).
    uint32_t control = 0x0000000F;
    uint16_t delay = 0;
    uint16_t maxDelay = 1000;
    uint16_t encoderInterval = 1;
    uint16_t maxEncoderInterval = 1000;
    uint16_t encoderDelay = 0;
    uint16_t maxEncoderDelay = 1000;
    uint16_t errors = 0;
};

// Peripheral 0.
struct SimStrobe {
    uint16_t startDelay = 0;
    uint16_t maxStartDelay = 1000;
    uint16_t endDelay = 0;
    uint16_t maxEndDelay = 1000;
};

// Peripheral 2.
struct SimPLL {
    // Bit 31 offers External, bit 30 EncoderTick, bit 15 - i input line i.
    uint32_t capabilities = 0xC000FFFF;
    uint8_t source = 0;
    uint8_t input = 0;
    bool locked = false;
    uint16_t minDivisor = 1;
    uint16_t maxDivisor = 1024;
    uint16_t divisor = 1;
    uint16_t minMultiplier = 1;
    uint16_t maxMultiplier = 1024;
    uint16_t multiplier = 1;
};

// Peripheral 1.
struct SimEncoder {
    // +4: bit 31 - i lets line i carry phase A, bit 15 - i phase B.
    uint32_t inputCapabilities = 0xFFFFFFFF;
    bool resetAvailable = true;   // control bit 26
    // +12: bit 31 External, bit 30 Software, bit 15 - i reset line i.
    uint32_t resetCapabilities = 0xC000FFFF;
    bool widePosition = false;    // control bit 15: the counter has 32 bits
    // The writable fields of the control word at start.
    uint32_t control = 0x00100000; // phase A on line 1, phase B on line 0
    uint32_t position = 0;
};

struct SimTriggers {
    // Acquisition start, frame start, line start, exposure end; each one
    // set is present (0xF0F00418).
    std::array<std::optional<SimTrigger>, 4> triggers{SimTrigger{}, SimTrigger{}, SimTrigger{}, SimTrigger{}};
    // 0xF0F00488: the trigger area at (offset OR 0xFC3C0000) x 4.
    uint32_t areaOffset = 0x3C00; // 0xF0F0F000
    std::optional<SimStrobe> strobe = SimStrobe{};
    std::optional<SimPLL> pll = SimPLL{};
    std::optional<SimEncoder> encoder = SimEncoder{};
};

} // namespace CVynUSB3::Sim
