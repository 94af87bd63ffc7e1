#pragma once

#include <cstdint>

namespace VynUSB3::Interfaces {

// Settings kept in the camera's flash by index: saved, loaded back, erased.
class IFlashCapable {
public:
    virtual ~IFlashCapable() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
