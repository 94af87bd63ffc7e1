#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3 {

// Where the image's columns lie on the sensor: `width` columns from
// `start` on each of `lines` lines of `sensorWidth` columns.
struct CalibrationColumns {
    size_t lines = 0;
    size_t sensorWidth = 0;
    size_t width = 0;
    size_t start = 0;
    bool monochrome = true;

    size_t ImageCount() const noexcept { return lines * width; }
    size_t SensorCount() const noexcept { return lines * sensorWidth; }
};

// Raises the argument error for `argumentName` when the image's columns do
// not lie on the sensor, or too few of them continue the pattern (one on a
// monochrome camera, two on a colour one).
void CheckCalibrationColumns(const CalibrationColumns& columns, const wchar_t* argumentName);

// An image-sized array (ImageCount words) widened to the sensor: each
// line's words at the image's columns; before them the line's first word
// (monochrome) or its first two words in turn (colour), after them its last
// word or its last two words in turn. The columns must pass the check.
std::vector<uint16_t> WidenToSensor(const uint16_t* image, const CalibrationColumns& columns);

// The image's columns cut out of a sensor-sized array (SensorCount words).
std::vector<uint16_t> CutImageColumns(const uint16_t* sensor, const CalibrationColumns& columns);

} // namespace CVynUSB3
