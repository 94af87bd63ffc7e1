// The camera's sequencer, profilometer and serial-port objects (lists
// SequencerControl.inc, ProfilometerControl.inc, UARTControl.inc,
// IOControls.inc).

#include "api/PublicIO.h"

#include "VynUSB3/GenericCamera.h"
#include "api/Forwarding.h"
#include "io/IProfilometerControl.h"
#include "io/ISequencerControl.h"
#include "io/IUARTControl.h"

namespace VynUSB3::Detail {
namespace {

// The forwarded members of each facade reach their library part through these functions, via the
// LivePart's Get.
CVynUSB3::ISequencerControl& TargetSequencer(const LivePart<CVynUSB3::ISequencerControl>& state)
{
    return state.Get();
}
CVynUSB3::IUARTControl& TargetUART(const LivePart<CVynUSB3::IUARTControl>& state)
{
    return state.Get();
}

// The sequencer list's members are declared as overrides of the public interface here and defined
// further down by the forwarding macros.
class SequencerFacade final : public Interfaces::ISequencerControl {
public:
    explicit SequencerFacade(LivePart<CVynUSB3::ISequencerControl> target)
        : state_(std::make_unique<LivePart<CVynUSB3::ISequencerControl>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/SequencerControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::ISequencerControl>> state_;
};

class UARTFacade final : public Interfaces::IUARTControl {
public:
    explicit UARTFacade(LivePart<CVynUSB3::IUARTControl> target)
        : state_(std::make_unique<LivePart<CVynUSB3::IUARTControl>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/UARTControl.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IUARTControl>> state_;
};

// Holds the UART's custom members. It is built per call around the part the facade reaches, so it
// keeps no state of its own.
struct UARTCalls {
    CVynUSB3::IUARTControl& uart;

    void Send(const std::vector<uint8_t>& bytes) const
    {
        // An empty vector sends nothing; otherwise its data pointer and size go to the library.
        if (!bytes.empty())
            uart.Send(bytes.data(), bytes.size());
    }
};

// The sequencer list has no custom members or events, so each entry forwards straight to
// TargetSequencer.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(SequencerFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/SequencerControl.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(UARTFacade, target, ret, name, params, args)
// Custom UART entries call UARTCalls, built on the part that state_->Get() yields at the time of
// the call.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(UARTFacade, UARTCalls{state_->Get()}, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UARTControl.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace

// This function lies outside the anonymous namespace because ProfilometerControl, in the public
// namespace, forwards through it.
CVynUSB3::IProfilometerControl& TargetProfilometer(const ProfilometerTarget& state)
{
    return state.part.Get();
}

// Each object pairs the camera's liveness with a pointer to its library part. The members are
// initialised in declaration order: sequencer, then profilometer, then UART.
IOObjects::IOObjects(CameraState& camera)
    : sequencer(std::make_shared<SequencerFacade>(
          LivePart<CVynUSB3::ISequencerControl>{camera.alive, &camera.Camera().GetSequencer()})),
      profilometer(std::make_shared<ProfilometerControl>(std::make_unique<ProfilometerTarget>(
          ProfilometerTarget{{camera.alive, &camera.Camera().GetProfilometer()}}))),
      uart(std::make_shared<UARTFacade>(LivePart<CVynUSB3::IUARTControl>{camera.alive, &camera.Camera().GetUART()}))
{
}

namespace {

// The camera's members that hand the objects out.
struct IOControlsOf {
    CameraState& camera;

    const IOObjects& Objects() const
    {
        // The camera's liveness is checked before io is dereferenced.
        RequireAlive(*camera.alive);
        return *camera.io;
    }
    // Every call returns the same shared object, so all holders share one facade per part.
    std::shared_ptr<Interfaces::ISequencerControl> GetSequencer() const { return Objects().sequencer; }
    std::shared_ptr<Interfaces::IProfilometerControl> GetProfilometer() const { return Objects().profilometer; }
    std::shared_ptr<Interfaces::IUARTControl> GetUART() const { return Objects().uart; }
};

} // namespace
} // namespace VynUSB3::Detail

namespace VynUSB3 {

using Detail::TargetProfilometer;

// Takes ownership of the target, which pairs the profilometer part with the camera's liveness.
ProfilometerControl::ProfilometerControl(std::unique_ptr<Detail::ProfilometerTarget> target) : state_(std::move(target))
{
}

ProfilometerControl::~ProfilometerControl() = default;

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(ProfilometerControl, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/ProfilometerControl.inc"
#include "VynUSB3/lists/EndMembers.h"

// The IOControls list produces only custom members, which are answered by IOControlsOf; plain
// entries and events expand to nothing.
#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, (Detail::IOControlsOf{*state_}), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/IOControls.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
