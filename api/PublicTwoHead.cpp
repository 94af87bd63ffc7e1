// The two-head camera's facade: its second head's public video source and
// the members of lists/TwoHead.inc.

#include "VynUSB3/Cameras.h"

#include "api/FacadeState.h"
#include "api/Forwarding.h"
#include "cameras/CameraFamilies.h"

namespace VynUSB3::Detail {

struct TwoHeadState {
    Liveness alive;
    CVynUSB3::VantorMPCamera* camera;
    // Made with the facade; the camera state uninstalls its head before the
    // camera goes.
    std::shared_ptr<VideoSource> secondary;

    CVynUSB3::VantorMPCamera& Camera() const
    {
        RequireAlive(*alive);
        return *camera;
    }
};

namespace {

CVynUSB3::VantorMPCamera& TargetTwoHead(const TwoHeadState& state)
{
    return state.Camera();
}

// The members with logic of their own.
struct TwoHeadCalls {
    const TwoHeadState& state;

    std::shared_ptr<VideoSource> GetSecondaryVideoSource() const
    {
        RequireAlive(*state.alive);
        return state.secondary;
    }
    std::vector<BufferPtr> GetSyncFrames(bool wait) const
    {
        CVynUSB3::Array<CVynUSB3::BufferPtr> frames;
        state.Camera().GetSyncFrames(frames, wait);
        return Out(As<std::vector<BufferPtr>>{}, frames);
    }
    std::vector<BufferPtr> GetSyncRawFrames(bool wait) const
    {
        CVynUSB3::Array<CVynUSB3::BufferPtr> frames;
        state.Camera().GetSyncRawFrames(frames, wait);
        return Out(As<std::vector<BufferPtr>>{}, frames);
    }
};

// Head 1's public side, installed on the camera's state ahead of head 0.
std::shared_ptr<TwoHeadState> MakeTwoHeadState(CameraState& camera)
{
    auto& internal = dynamic_cast<CVynUSB3::VantorMPCamera&>(camera.Camera());
    auto head = std::make_shared<SourceState>(internal.GetSecondaryVideoSourceObject(), camera.alive, &camera);
    camera.heads.insert(camera.heads.begin(), head);
    auto state = std::make_shared<TwoHeadState>(TwoHeadState{camera.alive, &internal, nullptr});
    state->secondary = std::make_shared<VideoSource>(std::move(head));
    return state;
}

} // namespace
} // namespace VynUSB3::Detail

namespace VynUSB3 {

using Detail::TargetTwoHead;

VantorMPCamera::VantorMPCamera()
    : VantorCamera(Detail::MakeCamera(Detail::Family::VantorMP)), state_(Detail::MakeTwoHeadState(State()))
{
}

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(VantorMPCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(VantorMPCamera, Detail::TwoHeadCalls{*state_}, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/TwoHead.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
