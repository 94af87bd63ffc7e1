#pragma once

#include "VynUSB3/DeviceTypes.h"
#include "VynUSB3/Events.h"
#include "VynUSB3/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VynUSB3::Interfaces {

// The connection to a camera: the list of cameras this object may open (its
// family's), opening and closing, and the device's own facts. Members raise
// InvalidOperationException "Camera not connected." while no camera is open,
// except IsOpen, the camera list, the opening members and the transfer
// settings.
class IDevice {
public:
    virtual ~IDevice() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/DeviceEvents.inc"
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
