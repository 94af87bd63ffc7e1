#pragma once

#include <cstdint>

namespace VynUSB3 {

// The camera's image features, by id. A member taking one uses only its low
// 8 bits (256 is Brightness) and refuses 27 or more with ArgumentException
// "Invalid Feature id." before the camera is touched.
enum class Feature : uint32_t {
    Brightness = 0,
    Contrast = 1,
    Sharpness = 2,
    WhiteBalance = 3,
    Hue = 4,
    Saturation = 5,
    Gamma = 6,
    Shutter = 7,
    Gain = 8,
    AutoExposureLimit = 9,
    AutoExposureRef = 10,
    Luma = 11,
    LutIndex = 12,
    DigitalGain = 13,
    CDSGain = 14,
    Temperature = 15,
    HighResShutter = 16,
    ShutterResolution = 17,
    HighResFramePeriod = 18,
    HighResLinePeriod = 19,
    MaxFullWellCapacity = 20,
    EdgeDetectionThreshold = 21,
    WhiteBalanceRed = 22,
    WhiteBalanceGreen = 23,
    WhiteBalanceBlue = 24,
    VirtualAngle = 25,
    PolarizedSaturationThresholds = 26,
};

} // namespace VynUSB3
