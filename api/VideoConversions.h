#pragma once

// The video format's public values in and out. An enumeration comes in
// checked, before the camera is touched: the video controller's keep their
// low 8 bits and refuse an id at or above the count; the line-delay
// direction and the subsampling mode refuse any value of 2 or more. Each
// refusal is the enumeration's own argument error.

#include "VynUSB3/Types.h"
#include "VynUSB3/VideoTypes.h"
#include "api/PublicConversions.h"
#include "core/Array.h"
#include "imaging/ChunkData.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/Orientation.h"
#include "video/Binning.h"
#include "video/ExposureMode.h"
#include "video/PartialScanDescriptor.h"
#include "video/PolarizedOutput.h"
#include "video/PublicEnumId.h"
#include "video/VideoPeripheralTypes.h"

#include <vector>

namespace VynUSB3::Detail {

template <class Internal>
Internal CheckedIn(CVynUSB3::PublicEnum kind, auto value)
{
    return static_cast<Internal>(CVynUSB3::ToEnumId(kind, static_cast<uint32_t>(value)));
}

inline CVynUSB3::BinningMode In(BinningMode mode)
{
    return CheckedIn<CVynUSB3::BinningMode>(CVynUSB3::PublicEnum::BinningMode, mode);
}
inline CVynUSB3::BinningProperty In(BinningProperty property)
{
    return CheckedIn<CVynUSB3::BinningProperty>(CVynUSB3::PublicEnum::BinningProperty, property);
}
inline CVynUSB3::ChunkDataField In(ChunkDataField field)
{
    return CheckedIn<CVynUSB3::ChunkDataField>(CVynUSB3::PublicEnum::ChunkDataField, field);
}
inline CVynUSB3::ExposureMode In(ExposureMode mode)
{
    return CheckedIn<CVynUSB3::ExposureMode>(CVynUSB3::PublicEnum::ExposureMode, mode);
}
inline CVynUSB3::PolarizedOutput In(PolarizedOutput output)
{
    return CheckedIn<CVynUSB3::PolarizedOutput>(CVynUSB3::PublicEnum::PolarizedOutput, output);
}
inline CVynUSB3::FlipMode In(FlipMode flip)
{
    return CheckedIn<CVynUSB3::FlipMode>(CVynUSB3::PublicEnum::FlipMode, flip);
}
inline CVynUSB3::RotateMode In(RotateMode rotate)
{
    return CheckedIn<CVynUSB3::RotateMode>(CVynUSB3::PublicEnum::RotateMode, rotate);
}
inline CVynUSB3::LineOrder In(LineOrder order)
{
    return CheckedIn<CVynUSB3::LineOrder>(CVynUSB3::PublicEnum::LineOrder, order);
}
inline CVynUSB3::LineDelayDirection In(LineDelayDirection direction)
{
    return CVynUSB3::LineDelayDirectionFromId(static_cast<uint32_t>(direction));
}
inline CVynUSB3::SubsamplingMode In(SubsamplingMode mode)
{
    return CVynUSB3::SubsamplingModeFromId(static_cast<uint32_t>(mode));
}

// Element by element, each checked; an empty vector is an array with no
// element.
template <class Public>
auto CheckedArrayIn(const std::vector<Public>& values)
{
    CVynUSB3::Array<decltype(In(Public{}))> result(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        result[i] = In(values[i]);
    return result;
}
inline CVynUSB3::Array<CVynUSB3::ChunkDataField> In(const std::vector<ChunkDataField>& fields)
{
    return CheckedArrayIn(fields);
}
inline CVynUSB3::Array<CVynUSB3::BinningProperty> In(const std::vector<BinningProperty>& properties)
{
    return CheckedArrayIn(properties);
}

// Out, as the camera reports them.
VYN_MIRRORED_ENUM(FlipMode, CVynUSB3::FlipMode);
VYN_MIRRORED_ENUM(RotateMode, CVynUSB3::RotateMode);
VYN_MIRRORED_ENUM(LineOrder, CVynUSB3::LineOrder);

VYN_MIRRORED_ENUM(BinningMode, CVynUSB3::BinningMode);
VYN_MIRRORED_ENUM(BinningProperty, CVynUSB3::BinningProperty);
VYN_MIRRORED_ENUM(ChunkDataField, CVynUSB3::ChunkDataField);
VYN_MIRRORED_ENUM(ExposureMode, CVynUSB3::ExposureMode);
VYN_MIRRORED_ENUM(PolarizedOutput, CVynUSB3::PolarizedOutput);
VYN_MIRRORED_ENUM(LineDelayDirection, CVynUSB3::LineDelayDirection);
VYN_MIRRORED_ENUM(SubsamplingMode, CVynUSB3::SubsamplingMode);

inline ImageSize Out(As<ImageSize>, CVynUSB3::ImagePair size) noexcept
{
    return ImageSize(size.x, size.y);
}

} // namespace VynUSB3::Detail
