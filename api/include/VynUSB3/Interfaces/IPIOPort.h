#pragma once

#include "VynUSB3/IOTypes.h"
#include "VynUSB3/Types.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// One programmable digital I/O line of the camera, as the camera's
// GetPIOPorts hands it out. After the camera is disposed every member raises
// InvalidOperationException "The camera object has been disposed."; once an
// open or refresh no longer has the port, "This I/O port is no longer part of
// the camera.".
class IPIOPort {
public:
    virtual ~IPIOPort() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/PIOPort.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
