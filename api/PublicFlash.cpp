// The camera facade's flash members and its control objects.

#include "VynUSB3/GenericCamera.h"

#include "api/ControlObjects.h"
#include "api/FacadeState.h"
#include "api/Forwarding.h"

namespace VynUSB3 {
namespace {

// The camera-level flash: the user set and the calibration together.
CVynUSB3::IFlashCapable& TargetFlash(Detail::CameraState& state)
{
    return state.Camera();
}

} // namespace

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, Detail::ControlsOf(*state_), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/Controls.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
