#pragma once

#include "sim/PeripheralAreaModel.h"
#include "sim/SimFeature.h"
#include "sim/UnitMapImage.h"

#include <cstdint>

namespace CVynUSB3::Sim {

// Inquiry indices of the image features a full camera offers.
namespace FeatureIndex {
inline constexpr uint8_t Brightness = 0;
inline constexpr uint8_t Contrast = 1;
inline constexpr uint8_t Sharpness = 2;
inline constexpr uint8_t WhiteBalance = 3;
inline constexpr uint8_t Hue = 4;
inline constexpr uint8_t Saturation = 5;
inline constexpr uint8_t Gamma = 6;
inline constexpr uint8_t Shutter = 7;
inline constexpr uint8_t Gain = 8;
inline constexpr uint8_t AutoExposureLimit = 9;
inline constexpr uint8_t AutoExposureRef = 10;
inline constexpr uint8_t Temperature = 11;
inline constexpr uint8_t DigitalGain = 15;
inline constexpr uint8_t VirtualAngle = 16;
inline constexpr uint8_t CDSGain = 17;
inline constexpr uint8_t MaxFullWellCapacity = 19;
inline constexpr uint8_t EdgeDetectionThreshold = 20;
inline constexpr uint8_t WhiteBalanceRed = 21;
inline constexpr uint8_t WhiteBalanceGreen = 22;
inline constexpr uint8_t WhiteBalanceBlue = 23;
inline constexpr uint8_t PolarizedSaturationThresholds = 24;
inline constexpr uint8_t LutIndex = 29;
inline constexpr uint8_t Luma = 32;
inline constexpr uint8_t HighResShutter = 33;
inline constexpr uint8_t ShutterResolution = 34;
inline constexpr uint8_t HighResFramePeriod = 35;
inline constexpr uint8_t HighResLinePeriod = 36;
} // namespace FeatureIndex

// What the full camera starts with, for tests that check a value moved.
// Revisions 0 and 1 keep the LUT index in bits 23..12 of the Gamma control
// register; revision 2 has a LutIndex feature of its own (index 29).
// Revision 0 shows no readable/writable bits in its inquiry words (the
// camera still reads and writes) and has no Luma in its presence mask: its
// Luma inquiry word reads 0 and the value sits in bits 11..0 of the Luma
// control register.
namespace FullSetStart {
inline constexpr uint32_t Brightness = 80;  // range 0..1023
inline constexpr uint32_t Contrast = 40;    // range 0..255
inline constexpr uint32_t Hue = 100;        // range 0..255
inline constexpr uint32_t Saturation = 200; // range 0..255
inline constexpr uint32_t WhiteBalanceVR = 480;
inline constexpr uint32_t WhiteBalanceUB = 620; // white balance starts off
inline constexpr uint32_t Gamma = 45;           // range 40..100, on
inline constexpr uint32_t LutIndex = 2;         // range 0..7 (revision 2)
inline constexpr uint32_t ShutterMicroseconds = 10000; // range 10..1000000, block integer
inline constexpr uint32_t Luma = 1234;
inline constexpr uint32_t ThresholdMin = 100; // polarised thresholds: bits 23..12
inline constexpr uint32_t ThresholdMax = 3900; // bits 11..0
} // namespace FullSetStart

// The vendor areas of the full camera: a unit map (FullSetUnitMap) and the
// colour-correction matrix block (peripheral 13, zeros: version 0, off).
inline constexpr uint32_t MatrixPeripheralIndex = 13;
SimPeripherals FullSetPeripherals();
// The default map (Shutter, id 7, in 1 us; the video, trigger, I/O and
// strobe units) and Temperature (id 11) in degrees Celsius.
UnitMapImage FullSetUnitMap();

} // namespace CVynUSB3::Sim
