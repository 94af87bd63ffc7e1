#pragma once

#include "VynUSB3/TriggerTypes.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's PLL. After the camera is disposed every member raises
// InvalidOperationException "The camera object has been disposed.".
class IPLLControl {
public:
    virtual ~IPLLControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/PLLControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
