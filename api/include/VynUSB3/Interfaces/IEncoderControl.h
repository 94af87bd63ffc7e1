#pragma once

#include "VynUSB3/TriggerTypes.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's position encoder. After the camera is disposed every member
// raises InvalidOperationException "The camera object has been disposed.".
class IEncoderControl {
public:
    virtual ~IEncoderControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/EncoderControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
