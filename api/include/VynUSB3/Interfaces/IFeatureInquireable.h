#pragma once

#include "VynUSB3/Feature.h"
#include "VynUSB3/Types.h"

#include <cstdint>

namespace VynUSB3::Interfaces {

// What the camera offers of each image feature: presence, capabilities,
// ranges and units, and the colour-correction matrix's coefficient range.
class IFeatureInquireable {
public:
    virtual ~IFeatureInquireable() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
