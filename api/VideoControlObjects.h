#pragma once

#include "VynUSB3/Interfaces/ILineDelayControl.h"
#include "VynUSB3/Interfaces/IPatternGenControl.h"
#include "VynUSB3/Interfaces/ISubsamplingModeControl.h"

#include <memory>

namespace VynUSB3::Detail {

struct CameraState;

// The camera facade's members that hand out the video controller's small
// controls: a new public object at every read, over the camera's one control.
struct VideoControlObjectsOf {
    explicit VideoControlObjectsOf(CameraState& camera) : camera_(camera) {}
    std::shared_ptr<Interfaces::IPatternGenControl> GetPatternGen() const;
    std::shared_ptr<Interfaces::ILineDelayControl> GetLineDelay() const;
    std::shared_ptr<Interfaces::ISubsamplingModeControl> GetSubsamplingControl() const;

private:
    CameraState& camera_;
};

} // namespace VynUSB3::Detail
