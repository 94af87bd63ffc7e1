#pragma once

#include "VynUSB3/VideoTypes.h"

namespace VynUSB3::Interfaces {

// A linear camera's line-delay integration; without it its members raise
// InvalidOperationException.
class ILineDelayControl {
public:
    virtual ~ILineDelayControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/LineDelay.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
