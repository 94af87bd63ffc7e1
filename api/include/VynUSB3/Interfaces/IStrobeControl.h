#pragma once

#include "VynUSB3/Types.h"

#include <cstdint>

namespace VynUSB3::Interfaces {

// The camera's strobe output. After the camera is disposed every member
// raises InvalidOperationException "The camera object has been disposed.".
class IStrobeControl {
public:
    virtual ~IStrobeControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/StrobeControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
