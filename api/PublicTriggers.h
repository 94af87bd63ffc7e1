#pragma once

#include "VynUSB3/Interfaces/ITriggerManager.h"
#include "api/FacadeState.h"

#include <memory>

namespace VynUSB3::Detail {

// The camera's seven trigger objects, made once at set-up over the trigger
// manager's parts; each raises the disposal error once the camera is gone.
struct TriggerObjects {
    std::shared_ptr<Interfaces::ITriggerControl> acquisitionStart;
    std::shared_ptr<Interfaces::ITriggerControl> frameStart;
    std::shared_ptr<Interfaces::ITriggerControl> lineStart;
    std::shared_ptr<Interfaces::ITriggerControl> exposureEnd;
    std::shared_ptr<Interfaces::IStrobeControl> strobe;
    std::shared_ptr<Interfaces::IPLLControl> pll;
    std::shared_ptr<Interfaces::IEncoderControl> encoder;
};

// Reads no register.
std::shared_ptr<const TriggerObjects> MakeTriggerObjects(const CameraState& camera);

} // namespace VynUSB3::Detail
