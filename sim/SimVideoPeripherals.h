#pragma once

#include <cstdint>
#include <optional>

namespace CVynUSB3::Sim {

// What the video peripherals of a simulated camera hold at start. Each one
// that is set is present in the peripheral directory; plain data.

// Peripheral 5: which chunk fields the camera can send, and its time stamp.
struct SimChunkData {
    uint32_t bytesPerField = 2;         // N, bits 13..10 of the inquiry word
    bool timeStampReadable = true;      // bit 15
    bool exponentSettable = true;       // bit 14
    uint8_t lineGrouping = 0;           // bits 31..24; not 0: line grouping supported
    uint64_t offeredFields = 0;         // the 64-bit field mask of what it can send
    uint32_t rawStreamSize = 0;         // +0x18
    uint16_t offeredExponents = 0x0040; // bit b offers exponent b - 9
    uint8_t exponentCode = 6;           // the current exponent + 9
    // The camera clock's reading at power-up; it then counts one tick per
    // 10^exponent seconds (of the exponent in effect, -3 when the exponent
    // cannot be set), read at +0x20 and stamped on each frame.
    uint32_t timeStamp = 0;
};

// Peripheral 6.
struct SimPatternGenerator {
    uint8_t version = 0;             // bits 31..24 of +0
    uint32_t capability = 0x00010000; // +4; usable only with bits 31..16 not all 0
    bool enabled = false;            // bit 0 of +8
};

// Peripheral 7.
struct SimLineDelay {
    bool enabled = false; // bit 1
    bool reverse = false; // bit 0
};

// Peripheral 12.
struct SimFrameCombiner {
    uint8_t version = 2;
    bool externalFlush = true;  // bit 16 of the information word
    uint16_t maxSize = 16;      // bits 15..0
    uint32_t maxTimeout = 1000; // ms
    uint32_t timeout = 0;
    uint32_t flags = 0;             // bit 1 time-out, bit 2 external flush, bit 3 inverted input
    uint16_t offeredInputs = 0x8001; // bit 15 - k offers input k (bits 31..16 of the input word)
    uint8_t selectedInput = 0;       // bits 3..0, which need not be offered
};

// Peripheral 14: mode k offered when bit 31 - k of its capability word is set.
struct SimExposureMode {
    uint32_t capability = 0x80000000;
};

// Peripheral 17.
struct SimSubsampling {
    uint32_t capability = 0x3; // bit 0 Sum, bit 1 Average
    uint8_t mode = 0;          // low byte of +4
};

// The camera's own flip, the feature register pair of inquiry index 28.
struct SimFlip {
    uint8_t offered = 0x0F;             // bits 3..0 of the inquiry word: mode k when bit k
    uint8_t mode = 0;                   // bits 3..0 of the control word
    bool notWritableWhileAcquiring = true; // control bit 27
};

struct SimVideoPeripherals {
    std::optional<SimChunkData> chunkData;
    std::optional<SimPatternGenerator> patternGenerator;
    std::optional<SimLineDelay> lineDelay;
    std::optional<SimFrameCombiner> frameCombiner;
    std::optional<SimExposureMode> exposureMode;
    std::optional<SimSubsampling> subsampling;
    std::optional<SimFlip> flip;
};

} // namespace CVynUSB3::Sim
