#pragma once

#include "core/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3 {

// Bytes of one coefficient region (DSNU or PRNU) of the camera's list.
inline constexpr uint32_t kCalibrationRegionBytes = 16384;

// One contiguous piece of a region: `words` words of the sensor array, taken
// from firstWord in steps of `stride`, stored from byteOffset on.
struct CalibrationRun {
    size_t firstWord = 0;
    size_t stride = 1;
    size_t words = 0;
    uint32_t byteOffset = 0;
};

// How `count` sensor words lie in a region, by the sensor's name: one run;
// two halves (the second at +8192 bytes); or blocks of 4096 words whose
// even words lie at 4096 b and odd words at 4096 (b + 2) (words past the
// last whole block are not stored). "Sensor name information unavailable."
// for an empty name; "Unsupported sensor." for another name, and for a
// sensor whose words do not fit the region in its layout.
std::vector<CalibrationRun> CalibrationLayoutRuns(const String& sensorName, size_t count);

} // namespace CVynUSB3
