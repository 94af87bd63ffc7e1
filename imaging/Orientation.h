#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Mirroring of an image; Diagonal mirrors both ways (a half turn).
enum class FlipMode : uint32_t { None = 0, Horizontal = 1, Vertical = 2, Diagonal = 3 };

// Counter-clockwise rotation in quarter turns, applied after the flip.
enum class RotateMode : uint32_t { None = 0, R90 = 1, R180 = 2, R270 = 3 };

// "None", "Horizontal", "Vertical", "Diagonal"; empty for other values.
const wchar_t* ToText(FlipMode mode) noexcept;
// "None", "R90", "R180", "R270"; empty for other values.
const wchar_t* ToText(RotateMode mode) noexcept;

// Quarter turns swap width and height.
inline bool SwapsAxes(RotateMode rotate) noexcept
{
    return rotate == RotateMode::R90 || rotate == RotateMode::R270;
}

} // namespace CVynUSB3
