#pragma once

#include <cstdint>
#include <vector>

namespace CVynUSB3::Sim {

// What the digital I/O of a simulated camera holds at start; plain data.
// Bits of the words are the camera's register bits.

// One port's block.
struct SimPIOPort {
    // +0: 31 input, 30 output, 23 power-off, 22 slow mode, 21 open
    // collector, 20 sequencer-managed, 19 custom source, 18 invert,
    // 17 termination, 16 debounce; bit 15 - i offers output source i.
    uint32_t capabilities = 0xC0EF0000u | 0xFFFCu;
    // +4: 31 output; switches as above; 7..4 custom source; 3..0 source.
    uint32_t configuration = 0;
    uint16_t debounce = 0;
    uint16_t maxDebounce = 1000;
};

// A cable from one port's line to another's: while port `from` is an output,
// the level it drives is port `to`'s input level.
struct SimPIOWire {
    uint32_t from = 0;
    uint32_t to = 0;
};

struct SimPIO {
    std::vector<SimPIOPort> ports = std::vector<SimPIOPort>(4);
    // 0xF0F00414; unset: one leading one-bit per port.
    bool portCountFromPorts = true;
    uint32_t portCountWord = 0;
    // 0xF0F00484: the area at (offset OR 0xFC3C0000) x 4.
    uint32_t areaOffset = 0x3800; // 0xF0F0E000
    // Bit 11 of 0xF0F00408 and the info word at area + 0x420 (version in
    // 31..24, switches 2..0 available).
    bool hasGlobalInfo = true;
    uint32_t globalInfo = 0x00000007;
    uint32_t globalControl = 0;
    // Strict: unselected ports read 0 in the level and edge words, and a
    // configuration or debounce write takes effect only at the port's commit
    // bit. Otherwise writes take effect at once and every port reads.
    bool strict = true;
    std::vector<SimPIOWire> wires;
};

} // namespace CVynUSB3::Sim
