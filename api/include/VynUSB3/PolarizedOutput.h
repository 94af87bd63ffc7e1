#pragma once

#include <cstdint>

namespace VynUSB3 {

// What a polarisation camera's head outputs. A member taking one refuses a
// value whose low 8 bits are 14 or more with ArgumentException "Invalid
// PolarizedOutput id.", before the camera is touched.
enum class PolarizedOutput : uint32_t {
    Pixel0 = 0,
    Pixel45 = 1,
    Pixel90 = 2,
    Pixel135 = 3,
    ReflectionRemove = 4,
    Stokes0 = 5,
    Stokes1 = 6,
    Stokes2 = 7,
    DOLP = 8,
    AOLP = 9,
    AOLPRGB = 10,
    AOLPDOLP = 11,
    AOLPDOLPS0 = 12,
    VirtualAngle = 13,
};

} // namespace VynUSB3
