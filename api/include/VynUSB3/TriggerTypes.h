#pragma once

#include <cstdint>

namespace VynUSB3 {

// What fires a trigger. A member taking one refuses a value whose low 8 bits
// are 5 or more with ArgumentException "Invalid TriggerSource id.", before
// the camera is touched.
enum class TriggerSource : uint32_t { External = 0, Software = 1, PLL = 2, Encoder = 3, EncoderOnce = 4 };
// What the PLL takes as its input (2 or more: "Invalid PLLSource id.").
enum class PLLSource : uint32_t { External = 0, EncoderTick = 1 };
// What resets the encoder's position (2 or more: "Invalid EncoderResetSource id.").
enum class EncoderResetSource : uint32_t { External = 0, Software = 1 };

} // namespace VynUSB3
