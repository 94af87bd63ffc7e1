#pragma once

#include "VynUSB3/Interfaces/IPIOPort.h"

#include <memory>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's digital I/O: its ports and the switches of the whole block.
class IPIOController {
public:
    virtual ~IPIOController() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/PIOController.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
