// The reduced camera's facade: the members it shares with the full camera's
// facade (connection, video format, head 0), its basic I/O members and its
// objects (lists/BasicPIO.inc, lists/TamoControls.inc,
// lists/BasicTrigger.inc).

#include "VynUSB3/Cameras.h"

#include "api/ControlObjects.h"
#include "api/DeviceMembers.h"
#include "api/FacadeState.h"
#include "api/FeatureMembers.h"
#include "api/Forwarding.h"
#include "api/PublicDeviceConversions.h"
#include "api/VideoControlObjects.h"
#include "cameras/TamoCamera.h"

namespace VynUSB3::Detail {
namespace {

// Plain trigger members resolve their target here, through the LivePart's Get rather than the raw
// pointer it was built with.
CVynUSB3::IBasicTriggerManager& TargetBasicTrigger(const LivePart<CVynUSB3::IBasicTriggerManager>& state)
{
    return state.Get();
}

} // namespace

// Outside the anonymous namespace: the camera's state below holds one.
class BasicTriggerFacade final : public Interfaces::IBasicTriggerManager {
public:
    // The LivePart is moved onto the heap once; every forwarded member below reaches the trigger
    // manager through state_.
    explicit BasicTriggerFacade(LivePart<CVynUSB3::IBasicTriggerManager> target)
        : state_(std::make_unique<LivePart<CVynUSB3::IBasicTriggerManager>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/BasicTrigger.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    // Holds the liveness and the address of the internal trigger manager, which belongs to the
    // internal camera and not to this facade.
    std::unique_ptr<LivePart<CVynUSB3::IBasicTriggerManager>> state_;
};

// In this pass over the trigger list, each plain entry gets its out-of-class body forwarded to its
// target, while custom and event entries expand to nothing.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(BasicTriggerFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/BasicTrigger.inc"
#include "VynUSB3/lists/EndMembers.h"

// The reduced camera facade's state: the camera state over the internal
// camera, and the objects it hands out, made with it.
struct TamoState {
    // The order matters: the CameraState must exist before the facades, since each LivePart is
    // built over the camera state's liveness.
    TamoState()
    {
        // The raw address is taken before the move on the line after next, because `owned` is
        // empty once moved into the CameraState.
        auto owned = std::make_shared<CVynUSB3::TamoCamera>();
        internal = owned.get();
        camera = std::make_shared<CameraState>(std::move(owned));
        // Each object below takes this same liveness, so disposing the camera state affects all of
        // them together.
        const Liveness& alive = camera->alive;
        trigger = std::make_shared<BasicTriggerFacade>(
            LivePart<CVynUSB3::IBasicTriggerManager>{alive, &internal->GetTrigger()});
        userLut = std::make_shared<UserLutFacade>(LivePart<CVynUSB3::IUserLutControl>{alive, &internal->GetUserLut()});
        userConfig =
            std::make_shared<UserConfigFacade>(LivePart<CVynUSB3::IUserConfig>{alive, &internal->GetUserConfig()});
    }

    // The liveness check comes before the dereference, because `internal` is a raw pointer into a
    // camera that the CameraState owns.
    CVynUSB3::TamoCamera& Camera() const
    {
        RequireAlive(*camera->alive);
        return *internal;
    }

    std::shared_ptr<CameraState> camera;
    // A non-owning shortcut to the camera owned through `camera`; it is set once in the
    // constructor.
    CVynUSB3::TamoCamera* internal = nullptr;
    // These three are made once; TamoObjects returns these same shared pointers at every read.
    std::shared_ptr<BasicTriggerFacade> trigger;
    std::shared_ptr<UserLutFacade> userLut;
    std::shared_ptr<UserConfigFacade> userConfig;
};

namespace {

// The basic I/O members reach their controller through Camera(), so each call first checks that
// the camera is alive.
CVynUSB3::BasicPIOController& TargetBasicPIO(const TamoState& state)
{
    return state.Camera().GetBasicPIOController();
}

// The objects, refusing with the disposal error once the camera is gone.
struct TamoObjects {
    // A reference to the facade's state; a fresh TamoObjects is built over *state_ for each
    // forwarded call.
    const TamoState& state;

    std::shared_ptr<Interfaces::IBasicTriggerManager> GetTrigger() const
    {
        // The facade object can outlive disposal, because callers may still hold it, so the check
        // here makes later reads fail instead.
        RequireAlive(*state.camera->alive);
        return state.trigger;
    }
    std::shared_ptr<Interfaces::IUserLutControl> GetUserLut() const
    {
        RequireAlive(*state.camera->alive);
        return state.userLut;
    }
    std::shared_ptr<Interfaces::IUserConfig> GetUserConfig() const
    {
        RequireAlive(*state.camera->alive);
        return state.userConfig;
    }
};

} // namespace
} // namespace VynUSB3::Detail

namespace VynUSB3 {

using Detail::TargetBasicPIO;
using Detail::TargetDevice;
using Detail::TargetSource;
using Detail::TargetVideo;

// Install runs in the body, once state_ and its CameraState exist, and hands that state this
// object twice.
TamoCamera::TamoCamera() : state_(std::make_shared<Detail::TamoState>())
{
    state_->camera->Install(*this, *this);
}

// Disposing from the destructor clears the shared liveness, so objects handed out earlier stop
// reaching the internal camera.
TamoCamera::~TamoCamera()
{
    Dispose();
}

// Disposal lives in the camera state, which is shared by the handed-out objects.
void TamoCamera::Dispose()
{
    state_->camera->Dispose();
}

bool TamoCamera::IsDisposed() const noexcept
{
    // Reports true once the camera state's liveness flag reads false.
    return !state_->camera->alive->load();
}

// The lists it shares with the camera facade reach the parts through the
// camera state, as there.
#define VYN_MEMBER(target, ret, name, params, args)                                                                \
    VYN_FORWARD_MEMBER_ON(TamoCamera, *state_->camera, target, ret, name, params, args)
// The custom members of these four lists are forwarded to head 0's source state.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(TamoCamera, *state_->camera->head0, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#undef VYN_CUSTOM
// The register and streaming lists forward their custom members through DeviceMembers over the
// same camera state.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(TamoCamera, Detail::DeviceMembers(*state_->camera), ret, name, params, args)
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#undef VYN_CUSTOM
// Feature and feature-inquiry custom members go through FeatureMembersOf.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(TamoCamera, Detail::FeatureMembersOf(*state_->camera), ret, name, params, args)
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#undef VYN_MEMBER
#undef VYN_CUSTOM
// Basic I/O entries forward to their named target, which is TargetBasicPIO from this file and is
// not on the camera state; custom entries add nothing here.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(TamoCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#include "VynUSB3/lists/BasicPIO.inc"
#undef VYN_MEMBER
#undef VYN_CUSTOM
#define VYN_MEMBER(target, ret, name, params, args)                                                                \
    VYN_FORWARD_MEMBER_ON(TamoCamera, *state_->camera, target, ret, name, params, args)
// The video format list's custom members go through VideoControlObjectsOf, which makes a new
// control object at each read.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(TamoCamera, Detail::VideoControlObjectsOf(*state_->camera), ret, name, params, args)
#include "VynUSB3/lists/VideoFormat.inc"
#undef VYN_MEMBER
// VYN_MEMBER is redefined before VYN_CUSTOM is undefined; both are replaced before the
// TamoControls list is included.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(TamoCamera, target, ret, name, params, args)
#undef VYN_CUSTOM
// The reduced camera's own objects come from TamoObjects, which is built over *state_ for each
// call.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(TamoCamera, Detail::TamoObjects{*state_}, ret, name, params, args)
#include "VynUSB3/lists/TamoControls.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
// Each device event accessor returns the handler list stored on the camera state, so handlers
// survive across calls.
#define VYN_EVENT(sender, data, name)                                                                             \
    EventHandlers<sender, data>& TamoCamera::name() { return state_->camera->name; }
#include "VynUSB3/lists/DeviceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
// Source events are the handler lists of head 0's state.
#define VYN_EVENT(sender, data, name)                                                                             \
    EventHandlers<sender, data>& TamoCamera::name() { return state_->camera->head0->name; }
#include "VynUSB3/lists/SourceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
