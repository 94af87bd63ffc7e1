#pragma once

#include "VynUSB3/Interfaces/ILineDelayControl.h"
#include "api/FacadeState.h"

#include <memory>

namespace CVynUSB3 {
class LineDelayControl;
}

namespace VynUSB3::Detail {

// The public object over the camera's line delay: a new one at every read,
// all over the same control; valid while the camera is.
class LineDelayFacade final : public Interfaces::ILineDelayControl {
public:
    LineDelayFacade(Liveness alive, CVynUSB3::LineDelayControl& control);

    // The internal control, for the forwarders.
    CVynUSB3::LineDelayControl& Control() const;

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/LineDelay.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    using State = LivePart<CVynUSB3::LineDelayControl>;
    std::unique_ptr<State> state_;
};

} // namespace VynUSB3::Detail
