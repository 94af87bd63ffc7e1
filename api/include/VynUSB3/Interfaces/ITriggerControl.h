#pragma once

#include "VynUSB3/TriggerTypes.h"
#include "VynUSB3/Types.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// One of the camera's triggers (acquisition start, frame start, line start,
// exposure end), as the camera hands it out. After the camera is disposed
// every member raises InvalidOperationException "The camera object has been
// disposed.".
class ITriggerControl {
public:
    virtual ~ITriggerControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/TriggerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
