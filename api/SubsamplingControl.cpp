/*
 * Forwards the subsampling control's listed members to the internal SubsamplingModeControl through
 * a heap LivePart that pairs the camera's liveness with the control's address. The constructor
 * stores that address and Control() reaches the control through the LivePart's Get.
 */
#include "api/SubsamplingControl.h"

#include "api/Forwarding.h"
#include "video/SubsamplingModeControl.h"

namespace VynUSB3::Detail {
namespace {

template <class State>
CVynUSB3::SubsamplingModeControl& TargetSubsampling(State& state)
{
    return state.Get();
}

} // namespace

SubsamplingFacade::SubsamplingFacade(Liveness alive, CVynUSB3::SubsamplingModeControl& control)
    : state_(std::make_unique<State>(State{std::move(alive), &control}))
{
}

// Control() goes through the same target function as the list entries below, so both take one path
// to the control.
CVynUSB3::SubsamplingModeControl& SubsamplingFacade::Control() const
{
    return TargetSubsampling(*state_);
}

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(SubsamplingFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/SubsamplingControl.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3::Detail
