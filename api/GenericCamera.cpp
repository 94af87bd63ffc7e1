// The camera facades: every listed member forwards to the internal part of
// its group (lists in include/VynUSB3/lists).

#include "VynUSB3/Cameras.h"
#include "VynUSB3/GenericCamera.h"

#include "api/ControlObjects.h"
#include "api/FacadeState.h"
#include "api/FacadeTargets.h"
#include "api/Forwarding.h"
#include "api/VideoControlObjects.h"
#include "api/PublicIO.h"
#include "api/PublicTriggers.h"
#include "cameras/CameraFamilies.h"

namespace VynUSB3 {
namespace {

using Detail::CameraState;
using Detail::SourceState;

// The set-up: the internal camera exists; the bridges are installed; the
// control objects are made; no register is read.
std::shared_ptr<CameraState> SetUp(std::unique_ptr<Detail::InternalCamera> internal, GenericCamera& facade)
{
    // The state takes only the camera out of `internal`, whose holder is then dropped. Installing
    // the bridges comes first; the control, trigger and IO objects are then made from the state
    // they serve.
    auto state = std::make_shared<CameraState>(std::move(internal->camera));
    state->Install(facade, facade);
    state->controls = std::make_shared<Detail::ControlObjects>(*state);
    state->triggers = Detail::MakeTriggerObjects(*state);
    state->io = std::make_shared<Detail::IOObjects>(*state);
    return state;
}

} // namespace

namespace Detail {

std::unique_ptr<InternalCamera> MakeCamera(Family family)
{
    // Makes the internal camera of one family, the most derived one a facade needs, so one facade
    // needs one call. Example: Family::Zelt gives a CVynUSB3::ZeltCamera.
    auto internal = std::make_unique<InternalCamera>();
    switch (family) {
    case Family::Generic:
        internal->camera = std::make_unique<CVynUSB3::GenericCamera>();
        break;
    case Family::Matrix:
        internal->camera = std::make_unique<CVynUSB3::MatrixCamera>();
        break;
    case Family::Linear:
        internal->camera = std::make_unique<CVynUSB3::LinearCamera>();
        break;
    case Family::Sulin:
        internal->camera = std::make_unique<CVynUSB3::SulinCamera>();
        break;
    case Family::Vantor:
        internal->camera = std::make_unique<CVynUSB3::VantorCamera>();
        break;
    case Family::VantorProf:
        internal->camera = std::make_unique<CVynUSB3::VantorProfCamera>();
        break;
    case Family::VantorMP:
        internal->camera = std::make_unique<CVynUSB3::VantorMPCamera>();
        break;
    case Family::Zelt:
        internal->camera = std::make_unique<CVynUSB3::ZeltCamera>();
        break;
    case Family::ZeltProf:
        internal->camera = std::make_unique<CVynUSB3::ZeltProfCamera>();
        break;
    case Family::Pexo:
        internal->camera = std::make_unique<CVynUSB3::PexoCamera>();
        break;
    }
    return internal;
}

} // namespace Detail

GenericCamera::GenericCamera() : GenericCamera(Detail::MakeCamera(Detail::Family::Generic)) {}

// The model classes: each the camera of its family.
MatrixCamera::MatrixCamera() : GenericCamera(Detail::MakeCamera(Detail::Family::Matrix)) {}
// Each model constructor passes its own family's camera up through its base's constructor that
// takes one, so the base's default constructor, which would make a camera of the base's family, is
// not run.
LinearCamera::LinearCamera() : GenericCamera(Detail::MakeCamera(Detail::Family::Linear)) {}
SulinCamera::SulinCamera() : LinearCamera(Detail::MakeCamera(Detail::Family::Sulin)) {}
VantorCamera::VantorCamera() : MatrixCamera(Detail::MakeCamera(Detail::Family::Vantor)) {}
VantorProfCamera::VantorProfCamera() : VantorCamera(Detail::MakeCamera(Detail::Family::VantorProf)) {}
ZeltCamera::ZeltCamera() : MatrixCamera(Detail::MakeCamera(Detail::Family::Zelt)) {}
ZeltProfCamera::ZeltProfCamera() : ZeltCamera(Detail::MakeCamera(Detail::Family::ZeltProf)) {}
PexoCamera::PexoCamera() : MatrixCamera(Detail::MakeCamera(Detail::Family::Pexo)) {}

// The facade constructors end here: state_ holds the bridges and control objects before any other
// member runs.
GenericCamera::GenericCamera(std::unique_ptr<Detail::InternalCamera> camera) : state_(SetUp(std::move(camera), *this))
{
}

GenericCamera::~GenericCamera()
{
    // Disposing on destruction covers a host that never calls Dispose.
    Dispose();
}

void GenericCamera::Dispose()
{
    state_->Dispose();
}

bool GenericCamera::IsDisposed() const noexcept
{
    // Reads the shared liveness flag, the same one the pattern-generator facades made from this
    // camera receive.
    return !state_->alive->load();
}

// First pass: the Connection, Frames and LiveWindow lists become forwards on GenericCamera, and
// their custom entries run on the head source's state, the same code a VideoSource over that state
// runs; events expand to nothing here and get their accessors in later passes.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, *state_->head0, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#undef VYN_CUSTOM
// Only the custom entries change for VideoFormat: they run on the video control objects of the
// camera's state, while plain entries keep the forwarder defined above.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, Detail::VideoControlObjectsOf(*state_), ret, name, params, args)
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
// Second pass: each device event's handler list lives in the camera state itself; members and
// customs expand to nothing.
#define VYN_EVENT(sender, data, name)                                                                             \
    EventHandlers<sender, data>& GenericCamera::name() { return state_->name; }
#include "VynUSB3/lists/DeviceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"

// The head's events, on either facade.
#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
// Both accessors reach a SourceState's list: the camera's goes through head0, so it is the list a
// VideoSource built over head0 returns.
#define VYN_EVENT(sender, data, name)                                                                             \
    EventHandlers<sender, data>& GenericCamera::name() { return state_->head0->name; }                    \
    EventHandlers<sender, data>& VideoSource::name() { return state_->name; }
#include "VynUSB3/lists/SourceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"

VideoSource::VideoSource(std::shared_ptr<Detail::SourceState> head) : state_(std::move(head))
{
    // Installing lets the shared state reach this facade; Dispose and the destructor uninstall it
    // again.
    state_->Install(*this);
}

VideoSource::~VideoSource()
{
    Dispose();
}

void VideoSource::Dispose()
{
    state_->Uninstall();
}

// VideoSource gets only the Frames and LiveWindow lists; its custom entries run on its own
// SourceState, so they share one implementation with the camera's customs on head0.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(VideoSource, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(VideoSource, *state_, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
