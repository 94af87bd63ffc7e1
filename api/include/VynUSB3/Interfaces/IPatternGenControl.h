#pragma once

namespace VynUSB3::Interfaces {

// The camera's test-pattern generator; without it its members raise
// InvalidOperationException.
class IPatternGenControl {
public:
    virtual ~IPatternGenControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/PatternGen.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
