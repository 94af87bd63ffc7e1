#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

// One camera port in the process-wide camera list, as enumeration found it.
struct DeviceInfo {
    uint32_t DeviceNumber = 0; // the number the USB layer opens it by
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    String Name;
    String SerialNumber;
};

// The camera list: every camera port of the maker, in enumeration order. A
// list is never changed once published; a rebuild publishes a new one.
using CameraList = Array<DeviceInfo>;

} // namespace CVynUSB3
