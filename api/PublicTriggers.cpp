// The camera's trigger group: its listed members and the trigger objects it
// hands out (lists Triggers.inc, TriggerControl.inc, StrobeControl.inc,
// PLLControl.inc, EncoderControl.inc).

#include "api/PublicTriggers.h"

#include "VynUSB3/GenericCamera.h"
#include "api/Forwarding.h"
#include "io/ITriggerManager.h"

namespace VynUSB3::Detail {
namespace {

// The four target names below all resolve through this function, which goes through the LivePart's
// Get.
template <class Part>
Part& TargetPart(const LivePart<Part>& state)
{
    return state.Get();
}

// The LivePart stores the part's address, not a copy, so the part must stay in place for as long
// as the facade exists.
template <class Part>
std::unique_ptr<LivePart<Part>> StateOver(Liveness alive, Part& part)
{
    return std::make_unique<LivePart<Part>>(LivePart<Part>{std::move(alive), &part});
}

// The list entries' targets.
template <class Part>
Part& TargetTrigger(const LivePart<Part>& state)
{
    return TargetPart(state);
}
template <class Part>
Part& TargetStrobe(const LivePart<Part>& state)
{
    return TargetPart(state);
}
template <class Part>
Part& TargetPLL(const LivePart<Part>& state)
{
    return TargetPart(state);
}
template <class Part>
Part& TargetEncoder(const LivePart<Part>& state)
{
    return TargetPart(state);
}

// The four trigger kinds share this one facade type; each instance wraps a different part of the
// trigger manager.
class TriggerFacade final : public Interfaces::ITriggerControl {
public:
    // Each facade gets its own heap LivePart, built over the camera's liveness and the given part.
    TriggerFacade(Liveness alive, CVynUSB3::ITriggerControl& part) : state_(StateOver(std::move(alive), part)) {}

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/TriggerControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::ITriggerControl>> state_;
};

class StrobeFacade final : public Interfaces::IStrobeControl {
public:
    StrobeFacade(Liveness alive, CVynUSB3::IStrobeControl& part) : state_(StateOver(std::move(alive), part)) {}

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/StrobeControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IStrobeControl>> state_;
};

class PLLFacade final : public Interfaces::IPLLControl {
public:
    PLLFacade(Liveness alive, CVynUSB3::IPLLControl& part) : state_(StateOver(std::move(alive), part)) {}

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/PLLControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IPLLControl>> state_;
};

class EncoderFacade final : public Interfaces::IEncoderControl {
public:
    EncoderFacade(Liveness alive, CVynUSB3::IEncoderControl& part) : state_(StateOver(std::move(alive), part)) {}

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/EncoderControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IEncoderControl>> state_;
};

// In this second pass over each control list, plain entries get their forwarded bodies, while
// custom and event entries produce nothing.
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(TriggerFacade, target, ret, name, params, args)
#include "VynUSB3/lists/TriggerControl.inc"
#undef VYN_MEMBER
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(StrobeFacade, target, ret, name, params, args)
#include "VynUSB3/lists/StrobeControl.inc"
#undef VYN_MEMBER
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(PLLFacade, target, ret, name, params, args)
#include "VynUSB3/lists/PLLControl.inc"
#undef VYN_MEMBER
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(EncoderFacade, target, ret, name, params, args)
#include "VynUSB3/lists/EncoderControl.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace

// All seven facades share the camera's liveness. Camera() must succeed here, so this runs while
// the camera is alive.
std::shared_ptr<const TriggerObjects> MakeTriggerObjects(const CameraState& camera)
{
    CVynUSB3::ITriggerManager& triggers = camera.Camera().GetTriggerManagerInterface();
    const Liveness& alive = camera.alive;
    auto objects = std::make_shared<TriggerObjects>();
    // The acquisition start, frame start, line start and exposure end triggers each get a separate
    // TriggerFacade over their own manager part.
    objects->acquisitionStart = std::make_shared<TriggerFacade>(alive, triggers.GetAcquisitionStartTrigger());
    objects->frameStart = std::make_shared<TriggerFacade>(alive, triggers.GetFrameStartTrigger());
    objects->lineStart = std::make_shared<TriggerFacade>(alive, triggers.GetLineStartTrigger());
    objects->exposureEnd = std::make_shared<TriggerFacade>(alive, triggers.GetExposureEndTrigger());
    objects->strobe = std::make_shared<StrobeFacade>(alive, triggers.GetStrobe());
    objects->pll = std::make_shared<PLLFacade>(alive, triggers.GetPLL());
    objects->encoder = std::make_shared<EncoderFacade>(alive, triggers.GetEncoder());
    // Returned as const, so the set of objects does not change after it is built.
    return objects;
}

namespace {

// The plain members of the trigger list resolve the trigger manager through Camera() at every
// call.
CVynUSB3::ITriggerManager& TargetTriggers(CameraState& state)
{
    return state.Camera().GetTriggerManagerInterface();
}

// The trigger objects, raising the disposal error once the camera is gone.
struct TriggerObjectsOf {
    explicit TriggerObjectsOf(CameraState& camera) : camera_(camera) {}
    // The liveness check comes before `triggers` is dereferenced, so every getter below fails
    // alike once the camera is disposed.
    const TriggerObjects& Objects() const
    {
        RequireAlive(*camera_.alive);
        return *camera_.triggers;
    }
    // Each getter returns the stored pointer, so repeated reads return the same facade.
    std::shared_ptr<Interfaces::ITriggerControl> GetAcquisitionStartTrigger() const { return Objects().acquisitionStart; }
    std::shared_ptr<Interfaces::ITriggerControl> GetFrameStartTrigger() const { return Objects().frameStart; }
    std::shared_ptr<Interfaces::ITriggerControl> GetLineStartTrigger() const { return Objects().lineStart; }
    std::shared_ptr<Interfaces::ITriggerControl> GetExposureEndTrigger() const { return Objects().exposureEnd; }
    std::shared_ptr<Interfaces::IStrobeControl> GetStrobe() const { return Objects().strobe; }
    std::shared_ptr<Interfaces::IPLLControl> GetPLL() const { return Objects().pll; }
    std::shared_ptr<Interfaces::IEncoderControl> GetEncoder() const { return Objects().encoder; }

private:
    // A reference to the GenericCamera's state; a TriggerObjectsOf is built over *state_ for each
    // call.
    CameraState& camera_;
};

} // namespace
} // namespace VynUSB3::Detail

namespace VynUSB3 {

using Detail::TargetTriggers;

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
// The trigger list's custom members are the getters of TriggerObjectsOf above.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, Detail::TriggerObjectsOf(*state_), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Triggers.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
