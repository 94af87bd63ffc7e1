#pragma once

#include <cstdint>

namespace VynUSB3 {

// Which way an I/O port drives its line. A member taking one refuses a value
// whose low 8 bits are 2 or more with ArgumentException "Invalid IODirection
// id.", before the camera is touched.
enum class IODirection : uint32_t { Input = 0, Output = 1 };

// What drives an output port: the host (Manual) or a camera signal. A value
// whose low 8 bits are 14 or more: ArgumentException "Invalid OutputSource id.".
enum class OutputSource : uint32_t {
    Manual = 0,
    AcquisitionStartTrigger = 1,
    FrameStartTrigger = 2,
    LineStartTrigger = 3,
    Exposure = 4,
    Strobe = 5,
    SensorReadout = 6,
    AcquisitionStartTriggerReady = 7,
    FrameStartTriggerReady = 8,
    LineStartTriggerReady = 9,
    ExposureEndTrigger = 10,
    ExposureEndTriggerReady = 11,
    UARTTx = 12,
    BurstActive = 13,
};

// Where a sequencer event (reset or increment) comes from. 3 or more:
// ArgumentException "Invalid SequencerSource id.".
enum class SequencerSource : uint32_t { External = 0, Software = 1, FrameStart = 2 };

} // namespace VynUSB3
