#pragma once

#include "VynUSB3/Interfaces/IEncoderControl.h"
#include "VynUSB3/Interfaces/IPLLControl.h"
#include "VynUSB3/Interfaces/IStrobeControl.h"
#include "VynUSB3/Interfaces/ITriggerControl.h"

#include <cstdint>
#include <memory>

namespace VynUSB3::Interfaces {

// The camera's trigger group: the software trigger, the acquisition burst
// and the trigger objects.
class ITriggerManager {
public:
    virtual ~ITriggerManager() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Triggers.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
