#pragma once

#include "VynUSB3/IOTypes.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// The camera's register-set sequencer: pages of register settings, stepped
// from FirstPage to LastPage by the increment event and back to FirstPage by
// the reset event. After the camera is disposed every member raises
// InvalidOperationException "The camera object has been disposed.".
class ISequencerControl {
public:
    virtual ~ISequencerControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/SequencerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
