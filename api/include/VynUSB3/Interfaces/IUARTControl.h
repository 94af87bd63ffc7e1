#pragma once

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's serial port: baud rate, input port, the receive and transmit
// FIFOs and the overrun flag. After the camera is disposed every member
// raises InvalidOperationException "The camera object has been disposed.".
class IUARTControl {
public:
    virtual ~IUARTControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/UARTControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
