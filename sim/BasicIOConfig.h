#pragma once

#include <cstdint>

namespace CVynUSB3::Sim {

// What the basic I/O block of a simulated reduced camera holds at start;
// plain data. Bits of the words are the camera's register bits.
struct SimBasicIO {
    // Lines 0 to lines - 1 (at most 8: the status word has room for 8).
    uint32_t lines = 6;
    // Bit 6 of 0xF0F00408: the strobe registers exist.
    bool hasStrobeBlock = true;
    // Bit 0 of 0xF0F01004.
    bool strobeAvailable = true;
    // 0xF0F01008 (bit 0: enabled) and 0xF0F01108 (bit p drives line p).
    uint32_t strobeControl = 0;
    uint32_t outputs = 0;
    // Each output wired back to the input of its line (a loop-back plug):
    // driving an output changes the line's level as DriveLine does.
    bool outputsWiredToLines = false;
};

} // namespace CVynUSB3::Sim
