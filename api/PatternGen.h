#pragma once

#include "VynUSB3/Interfaces/IPatternGenControl.h"
#include "api/FacadeState.h"

#include <memory>

namespace VynUSB3::Detail {

// The public object over the camera's pattern generator: a new one at every
// read, all over the same control; valid while the camera is.
class PatternGenFacade final : public Interfaces::IPatternGenControl {
public:
    PatternGenFacade(Liveness alive, CVynUSB3::PatternGenControl& control);

    // The internal control, for the forwarders.
    CVynUSB3::PatternGenControl& Control() const;

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/PatternGen.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    using State = LivePart<CVynUSB3::PatternGenControl>;
    std::unique_ptr<State> state_;
};

} // namespace VynUSB3::Detail
