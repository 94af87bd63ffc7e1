#pragma once

#include "VynUSB3/Feature.h"
#include "VynUSB3/Types.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's image features: values, auto mode, on/off and one-push, the
// white-balance and polarised-threshold pairs, the light-meter region and
// the colour correction.
class IFeatureController {
public:
    virtual ~IFeatureController() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
