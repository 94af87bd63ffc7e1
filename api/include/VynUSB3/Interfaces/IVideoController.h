#pragma once

#include "VynUSB3/Interfaces/ILineDelayControl.h"
#include "VynUSB3/Interfaces/IPatternGenControl.h"
#include "VynUSB3/Interfaces/ISubsamplingModeControl.h"
#include "VynUSB3/Types.h"
#include "VynUSB3/VideoTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VynUSB3::Interfaces {

// The video format of the camera and the acquisition switch.
class IVideoController {
public:
    virtual ~IVideoController() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
