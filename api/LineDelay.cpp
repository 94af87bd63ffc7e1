/*
 * Defines the line-delay facade: each entry of the LineDelay list forwards, through the shared
 * error translation, to the internal control kept in the facade's state beside the camera's
 * liveness.
 */
#include "api/LineDelay.h"

#include "api/Forwarding.h"
#include "video/LineDelayControl.h"

namespace VynUSB3::Detail {
namespace {

// The TargetLineDelay that the forwarders name: the control the state holds.
template <class State>
CVynUSB3::LineDelayControl& TargetLineDelay(State& state)
{
    return state.Get();
}

} // namespace

LineDelayFacade::LineDelayFacade(Liveness alive, CVynUSB3::LineDelayControl& control)
    : state_(std::make_unique<State>(State{std::move(alive), &control}))
{
}

CVynUSB3::LineDelayControl& LineDelayFacade::Control() const
{
    return TargetLineDelay(*state_);
}

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(LineDelayFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/LineDelay.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3::Detail
