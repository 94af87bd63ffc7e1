#pragma once

#include "sim/CameraModel.h"
#include "sim/RegisterSpace.h"
#include "sim/SecondHeadTiming.h"
#include "sim/StreamSettings.h"
#include "sim/VideoModeModel.h"

#include <cstdint>

namespace CVynUSB3::Sim {

class VideoRegisterMap;

// The polarised outputs a two-head camera's modes offer: Pixel0 to AOLP.
inline constexpr uint16_t TwoHeadPolarizedOutputs = 0x03FF;

// A two-head camera (family 10) streaming with version-0 or version-1 packet
// headers (its product then stands in family 10's list alone, or also in
// family 8's), with the full image feature set (PolarizedSaturationThresholds
// among it) and one mode, `mode`, to which it adds the polarised outputs and
// the second output, enabled. Its second head sends as `timing` says.
CameraModel TwoHeadCameraModel(uint8_t headerVersion, VideoModeModel mode, SecondHeadTiming timing = {});

// Laid over the stream settings at acquisition start: two heads when the
// current mode offers the second output and has it enabled (its flag), else
// one.
void ApplySecondHead(const RegisterSpace& space, const VideoRegisterMap* video, const SecondHeadTiming& timing,
                     StreamSettings& settings);

} // namespace CVynUSB3::Sim
