#pragma once

#include "sim/ModeBlockModel.h"
#include "sim/RegisterSpace.h"
#include "sim/VideoModeModel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

class FeatureRegisterModel;

// The video format and mode registers of a simulated camera: the format
// inquiry (0xF0F00100), the partial-scan mode inquiry (0xF0F0019C), a block
// pointer and a ModeBlockModel per offered mode, the current mode and format
// (0xF0F00604, 0xF0F00608: bits 31..29), and, where the model asks for
// them, the extended inquiry (0xF0F00420, with bit 4 of 0xF0F00408 set),
// the sensor type (0xF0F00F90) and the line grouping (0xF0F00F80).
// A mode switch takes effect at its write; a write of a mode the camera does
// not offer, or of the partial-scan format on a camera without it, leaves
// the register as it was.
class VideoRegisterMap {
public:
    // The Shutter of `features`, when given, follows the modes' frame period.
    VideoRegisterMap(RegisterSpace& space, const SimVideo& video, FeatureRegisterModel* features = nullptr);
    VideoRegisterMap(const VideoRegisterMap&) = delete;
    VideoRegisterMap& operator=(const VideoRegisterMap&) = delete;

    // The block of an offered mode; null for any other.
    ModeBlockModel* GetModeBlock(uint8_t mode) noexcept;
    // Any latched value of any mode still waiting for its command.
    bool HasUnappliedValues() const;
    uint8_t GetCurrentMode() const;
    uint8_t GetCurrentFormat() const;

private:
    RegisterSpace& space_;
    std::array<std::unique_ptr<ModeBlockModel>, 8> blocks_;
};

} // namespace CVynUSB3::Sim
