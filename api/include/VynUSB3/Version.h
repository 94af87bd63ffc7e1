#pragma once

#include "VynUSB3/Export.h"

#include <string>

namespace VynUSB3 {

// The library's version, "major.minor.patch.build" (for example "2.5.48.0"):
// the text written into settings files, and the version of libvynusb3.so.
VYNUSB3_API std::string GetLibraryVersion();

} // namespace VynUSB3
