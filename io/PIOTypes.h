#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Which way an I/O port drives its line.
enum class IODirection : uint32_t { Input = 0, Output = 1 };

// What drives an output port: the host (Manual) or a camera signal.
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

inline constexpr uint32_t kOutputSourceCount = 14;

// The names, which are also the settings-file texts; the empty text for an
// id out of range.
const wchar_t* ToText(IODirection direction) noexcept;
const wchar_t* ToText(OutputSource source) noexcept;

// Ids as a caller or the camera hands them (the low 8 bits count) and exact
// texts; anything else raises the argument error "Invalid IODirection id."
// or "Invalid OutputSource id.".
IODirection IODirectionFromId(uint32_t id);
IODirection IODirectionFromText(const wchar_t* text);
OutputSource OutputSourceFromId(uint32_t id);
OutputSource OutputSourceFromText(const wchar_t* text);

} // namespace CVynUSB3
