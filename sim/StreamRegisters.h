#pragma once

#include "sim/RegisterSpace.h"
#include "sim/SimVideoPeripherals.h"
#include "sim/StreamSettings.h"

#include <optional>

namespace CVynUSB3::Sim {

class VideoRegisterMap;
class VideoPeripheralModel;

// What the camera's registers say about the stream, laid over the
// settings at acquisition start: from the current mode's block the image
// size, colour coding, frame rate (when the mode has one), combiner size,
// EnableChunkData and the chunk field mask; from the chunk-data peripheral
// the bytes per field and the raw-stream size; from the frame combiner its
// version byte (the packet mode); the camera's flip. What the camera does
// not have leaves the settings as they are.
void ApplyStreamRegisters(const RegisterSpace& space, const VideoRegisterMap* video,
                          const VideoPeripheralModel* peripherals, const std::optional<SimVideoPeripherals>& present,
                          StreamSettings& settings);

// The current mode's frame rate as its register holds it now, when the
// mode has one and it is above 0: the camera applies a new rate at once.
std::optional<double> CurrentFrameRate(const RegisterSpace& space, const VideoRegisterMap* video);

} // namespace CVynUSB3::Sim
