#pragma once

#include "device/DeviceInfo.h"

#include <optional>

namespace CVynUSB3 {

// The camera that arrived between two camera lists: the last entry of the
// new list whose product ID and serial number stand nowhere in the old one.
std::optional<DeviceInfo> FindNewcomer(const CameraList& before, const CameraList& after);

} // namespace CVynUSB3
