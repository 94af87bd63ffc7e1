#pragma once

#include "VynUSB3/Export.h"

#include <cstdint>
#include <string>

namespace VynUSB3 {

// The options of the whole process (lists/GlobalOptions.inc): static
// members only, callable at any time from any thread, with or without a
// camera object.
class VYNUSB3_API GlobalOptions {
public:
    GlobalOptions() = delete;

#include "VynUSB3/lists/StaticMembers.h"
#include "VynUSB3/lists/GlobalOptions.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3
