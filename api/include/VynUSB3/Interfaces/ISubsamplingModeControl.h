#pragma once

#include "VynUSB3/VideoTypes.h"

#include <vector>

namespace VynUSB3::Interfaces {

// The camera's subsampling mode; without it its members other than
// GetAvailable and GetAvailableModes raise InvalidOperationException
// "SubsamplingMode control not available.". GetAvailableModes reads the
// camera without that check: a camera without the control refuses the read
// (VynException).
class ISubsamplingModeControl {
public:
    virtual ~ISubsamplingModeControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/SubsamplingControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
