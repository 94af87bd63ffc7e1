#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The camera family code each camera class stores: which connected cameras
// an object of that class lists and opens (the family filter of the device
// link decides).
namespace CameraFamilyCode {
inline constexpr uint32_t Generic = 1;
inline constexpr uint32_t Matrix = 2;
inline constexpr uint32_t Linear = 3;
inline constexpr uint32_t Tamo = 5;
inline constexpr uint32_t Sulin = 7;
inline constexpr uint32_t Vantor = 8;
inline constexpr uint32_t VantorProf = 9;
inline constexpr uint32_t VantorMP = 10;
inline constexpr uint32_t Zelt = 11;
inline constexpr uint32_t ZeltProf = 12;
inline constexpr uint32_t Pexo = 13;
} // namespace CameraFamilyCode

} // namespace CVynUSB3
