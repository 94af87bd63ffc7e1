#pragma once

#include <cstdint>

namespace CVynUSB3::Sim {

class FeatureRegisterModel;
class RegisterPages;
class RegisterSpace;
class VideoRegisterMap;

// Mode-block fields that a mode's sequencer word (0x70) marks.
namespace SequencedField {
inline constexpr uint32_t Geometry = 1u << 29;  // position and size
inline constexpr uint32_t FrameRate = 1u << 15;
inline constexpr uint32_t LinePeriod = 1u << 9;
} // namespace SequencedField

// Gives the pages every register the sequencer manages on this camera:
// the control word and absolute value of each feature whose inquiry marks
// it sequencer-managed, the mode-block fields each mode's sequencer word
// marks, and the flip control when the camera has one. Either model may be
// null.
void AddSequencedRegisters(RegisterPages& pages, RegisterSpace& space, FeatureRegisterModel* features,
                           VideoRegisterMap* video);

} // namespace CVynUSB3::Sim
