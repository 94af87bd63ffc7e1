#pragma once

#include <cstdint>

namespace VynUSB3::Interfaces {

// The small I/O block of the reduced camera: lines whose levels are read,
// whose outputs are driven and whose edges the camera latches, and one
// strobe output. Every member, GetStrobeAvailable too, raises
// InvalidOperationException "Camera not connected." while no camera is open.
class IBasicPIOController {
public:
    virtual ~IBasicPIOController() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/BasicPIO.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
