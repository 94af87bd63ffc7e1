#pragma once

#include "VynUSB3/TriggerTypes.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The reduced camera's trigger: a source of External (a numbered input,
// optionally inverted) or Software, a mode and a delay. After the camera is
// disposed every member raises InvalidOperationException "The camera object
// has been disposed.".
class IBasicTriggerManager {
public:
    virtual ~IBasicTriggerManager() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/BasicTrigger.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
