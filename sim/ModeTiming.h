#pragma once

#include "sim/VideoModeModel.h"

#include <cstdint>

namespace CVynUSB3::Sim {

// The settings of a mode that its limits depend on, as the camera applies them.
struct ModeTimingInput {
    uint16_t sizeX = 0, sizeY = 0;
    uint8_t colorCoding = 0;
    uint32_t combinerSize = 1;
    uint8_t adcBits = 8;
    uint16_t packetSize = 0; // KiB
    bool disableOverlap = false;
};

// What the camera computes from them.
struct ModeTimingLimits {
    uint16_t minimumPacketSize = 0, maximumPacketSize = 0, packetSize = 0;
    uint32_t minimumLinePeriod = 0, maximumLinePeriod = 0;
    float minimumFrameRate = 0, maximumFrameRate = 0;
    uint32_t framePeriodMicroseconds = 0; // at the largest frame rate
};

// The simulated camera's timing model, deterministic and simple enough to
// compute by hand in a test:
// - bytes per frame = sizeX × sizeY × combiner size × bits per pixel of the
//   coding ÷ 8;
// - packet size (KiB): from the mode's minimum to the smaller of its
//   maximum and the KiB a whole frame needs (never below the minimum); the
//   value is clamped into that range;
// - line period (10 ns units): minimum = base line period × ADC bits ÷ 8
//   (8 bits at least), maximum the mode's;
// - frame time = sizeY × combiner size × minimum line period + overhead
//   (the overhead doubled with DisableOverlap: exposure and readout no
//   longer overlap);
// - largest frame rate = the smallest of 1 ÷ frame time, the rate the
//   packets carry (packet size × 1024 × packets per second ÷ bytes per
//   frame) and the mode's cap; smallest = the mode's minimum (at most the
//   largest).
ModeTimingLimits ComputeModeTiming(const VideoModeModel& figures, const ModeTimingInput& input);

// Bits per pixel of a colour coding id (0 to 18); 16 for an unknown id.
uint32_t BitsPerPixel(uint8_t colorCoding);

} // namespace CVynUSB3::Sim
