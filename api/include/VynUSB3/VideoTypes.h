#pragma once

#include <cstdint>

namespace VynUSB3 {

// The enumerations of the video format. A member taking one checks it before
// the camera is touched: it keeps the low 8 bits of the value and refuses an
// id at or above the count with ArgumentException "Invalid <Name> id." (no
// parameter name), except LineDelayDirection and SubsamplingMode, which
// refuse any value of 2 or more.

// How binned pixels are combined ("Invalid BinningMode id.").
enum class BinningMode : uint32_t { Sum = 0, Average = 1 };

// Options of binning; refused from 1 on with "Invalid BinningMode id.".
enum class BinningProperty : uint32_t { Centered = 0 };

// The fields of the chunk data that trails a frame ("Invalid ChunkDataField
// id."). A 32-bit encoder position brings its 16-bit field along when
// enabled, and the 16-bit one takes the 32-bit one along when disabled.
enum class ChunkDataField : uint32_t {
    FrameNumber = 0,
    FrameTimeStamp = 1,
    FrameEncoderPosition16 = 2,
    FrameEncoderPosition32 = 3,
    FrameInputStatus = 4,
    FrameBurstNumber = 5,
    FrameSequencerPage = 6,
    FrameRawStream = 7,
    LineNumber = 8,
    LineEncoderPosition16 = 9,
    LineEncoderPosition32 = 10,
    LineInputStatus = 11,
};

// How the sensor exposes a frame ("Invalid ExposureMode id.").
enum class ExposureMode : uint32_t { GlobalShutter = 0, RollingShutterWithGlobalReset = 1, RollingShutter = 2 };

// What a polarisation camera's mode delivers per pixel ("Invalid
// PolarizedOutput id.").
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

// How a video source turns its frames, by the camera where it can, else by
// the conversion ("Invalid FlipMode id.", "Invalid RotateMode id.").
enum class FlipMode : uint32_t { None = 0, Horizontal = 1, Vertical = 2, Diagonal = 3 };
enum class RotateMode : uint32_t { None = 0, R90 = 1, R180 = 2, R270 = 3 };

// The row order of the bitmaps a video source makes ("Invalid LineOrder
// id.").
enum class LineOrder : uint32_t { TopToBottom = 0, BottomToTop = 1 };

// The direction of a linear camera's line-delay integration ("Invalid
// LineDelayDirection id.").
enum class LineDelayDirection : uint32_t { Forward = 0, Reverse = 1 };

// How the subsampling joins pixels; its ids are those of the binning modes,
// and so is its refusal ("Invalid BinningMode id.").
enum class SubsamplingMode : uint32_t { Sum = 0, Average = 1 };

} // namespace VynUSB3
