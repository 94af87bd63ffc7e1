#pragma once

#include "VynUSB3/Interfaces/IFlashCapable.h"
#include "VynUSB3/Interfaces/IXmlCapable.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's fixed-pattern-noise calibration, the black-level offset and
// the defect-pixel correction; what the camera lacks raises
// InvalidOperationException.
class ICalibrationControl : public virtual IFlashCapable, public virtual IXmlCapable {
public:
#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Calibration.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
