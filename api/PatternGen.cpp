/*
 * Defines the pattern-generator facade, whose PatternGen list entries forward through the error
 * translation to the control kept in its state with the camera's liveness, and the camera's getter
 * that makes such a facade.
 */
#include "api/PatternGen.h"

#include "api/Forwarding.h"
#include "video/PatternGenControl.h"

namespace VynUSB3::Detail {
namespace {

template <class State>
CVynUSB3::PatternGenControl& TargetPatternGen(State& state)
{
    return state.Get();
}

} // namespace

PatternGenFacade::PatternGenFacade(Liveness alive, CVynUSB3::PatternGenControl& control)
    : state_(std::make_unique<State>(State{std::move(alive), &control}))
{
}

CVynUSB3::PatternGenControl& PatternGenFacade::Control() const
{
    return TargetPatternGen(*state_);
}

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(PatternGenFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PatternGen.inc"
#include "VynUSB3/lists/EndMembers.h"

std::shared_ptr<Interfaces::IPatternGenControl> PatternGenOf::GetPatternGen() const
{
    // Each call makes a new facade over the one generator of the camera's video controller,
    // sharing the camera's liveness flag.
    return std::make_shared<PatternGenFacade>(camera_.alive, camera_.Core().GetVideoController().GetPatternGen());
}

} // namespace VynUSB3::Detail
