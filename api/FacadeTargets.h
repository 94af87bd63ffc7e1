#pragma once

// The internal parts that the camera facades' list entries reach, by the
// entry's target name (Target<name>), over any camera the state holds.

#include "api/FacadeState.h"
#include "cameras/CameraCore.h"

namespace VynUSB3::Detail {

inline CVynUSB3::Device& TargetDevice(CameraState& state)
{
    return state.Core().GetDevice();
}

inline CVynUSB3::ISOController& TargetStreaming(CameraState& state)
{
    return state.Core().GetStreamingController();
}

inline CVynUSB3::VideoController& TargetVideo(CameraState& state)
{
    return state.Core().GetVideoController();
}

inline CVynUSB3::VideoSource& TargetSource(CameraState& state)
{
    return state.head0->Source();
}

inline CVynUSB3::VideoSource& TargetSource(SourceState& state)
{
    return state.Source();
}

inline CVynUSB3::IFeatureController& TargetFeatures(CameraState& state)
{
    return state.Core().GetFeatureController();
}

inline CVynUSB3::IFeatureInquireable& TargetFeatureInquiry(CameraState& state)
{
    return state.Core().GetFeatureInquiry();
}

} // namespace VynUSB3::Detail
