#pragma once

#include "VynUSB3/Interfaces/ISubsamplingModeControl.h"
#include "api/FacadeState.h"

#include <memory>

namespace CVynUSB3 {
class SubsamplingModeControl;
}

namespace VynUSB3::Detail {

// The public object over the camera's subsampling control: a new one at
// every read, all over the same control; valid while the camera is.
class SubsamplingFacade final : public Interfaces::ISubsamplingModeControl {
public:
    SubsamplingFacade(Liveness alive, CVynUSB3::SubsamplingModeControl& control);

    // The internal control, for the forwarders.
    CVynUSB3::SubsamplingModeControl& Control() const;

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/SubsamplingControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    using State = LivePart<CVynUSB3::SubsamplingModeControl>;
    std::unique_ptr<State> state_;
};

} // namespace VynUSB3::Detail
