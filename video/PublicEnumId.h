#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Enumerations that the public interface hands to the video controller and
// the video source.
// FlipMode, RotateMode and LineOrder are the video source's.
enum class PublicEnum {
    BinningMode,
    ColorCoding,
    ExposureMode,
    PolarizedOutput,
    ChunkDataField,
    BinningProperty,
    FlipMode,
    RotateMode,
    LineOrder,
};

// The 8-bit id of a public enumeration value (the value modulo 256). An id
// the controller does not know raises the argument error whose whole message
// is "Invalid <name> id." (binning properties use BinningMode's sentence).
uint8_t ToEnumId(PublicEnum kind, uint32_t value);

} // namespace CVynUSB3
