#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's user look-up tables; without them its members raise
// InvalidOperationException.
class IUserLutControl {
public:
    virtual ~IUserLutControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/UserLut.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
