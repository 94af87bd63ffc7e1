#pragma once

#include <cstdint>

namespace CVynUSB3 {

// What a polarisation camera's mode delivers per pixel.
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

inline constexpr uint32_t kPolarizedOutputCount = 14;

// "Pixel0", ..., "VirtualAngle"; the empty text for any other id.
const wchar_t* PolarizedOutputText(PolarizedOutput output) noexcept;
// The output of a text, compared exactly; any other text raises the argument
// error "Invalid PolarizedOutput id." (sentence form).
PolarizedOutput PolarizedOutputFromText(const wchar_t* text);

} // namespace CVynUSB3
