// The camera's digital I/O: the port objects, the kept port list and the
// I/O controller's members (lists PIOController.inc, PIOPort.inc).

#include "api/PublicIO.h"

#include "VynUSB3/GenericCamera.h"
#include "api/Forwarding.h"
#include "io/PIOController.h"

namespace VynUSB3::Detail {
namespace {

// A port kept by the host: it reaches the internal port only while the
// camera exists and the I/O controller still holds that port (a later open
// or refresh may release it).
struct PortTarget {
    Liveness alive;
    std::shared_ptr<CVynUSB3::PIOPort> port;

    CVynUSB3::IPIOPort& Get() const
    {
        RequireAlive(*alive);
        port->RequireHeld();
        return *port;
    }
};

CVynUSB3::IPIOPort& TargetPort(const PortTarget& state)
{
    return state.Get();
}

class PortFacade final : public Interfaces::IPIOPort {
public:
    PortFacade(Liveness alive, std::shared_ptr<CVynUSB3::PIOPort> port)
        : state_(std::make_unique<PortTarget>(PortTarget{std::move(alive), std::move(port)}))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/PIOPort.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<PortTarget> state_;
};

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(PortFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PIOPort.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace

std::vector<std::shared_ptr<Interfaces::IPIOPort>> MakePortObjects(CameraState& state)
{
    CVynUSB3::GenericCamera& camera = state.Camera();
    std::vector<std::shared_ptr<Interfaces::IPIOPort>> ports;
    if (!camera.GetDevice().IsOpen())
        return ports;
    // The count and the ports of one refresh.
    auto lock = camera.GetDevice().Lock(true);
    CVynUSB3::PIOController& controller = camera.GetPIOController();
    const uint8_t count = controller.GetPIOPortCount();
    ports.reserve(count);
    for (uint8_t i = 0; i < count; ++i)
        ports.push_back(std::make_shared<PortFacade>(state.alive, controller.GetPort(i)));
    return ports;
}

namespace {

CVynUSB3::IPIOController& TargetPIO(CameraState& state)
{
    return state.Camera().GetPIOControllerInterface();
}

struct PIOPortsOf {
    CameraState& camera;

    std::vector<std::shared_ptr<Interfaces::IPIOPort>> GetPIOPorts() const
    {
        IOObjects& io = *camera.io;
        RequireAlive(*camera.alive);
        // A failed build (the camera closed meanwhile) is tried again at the
        // next read.
        std::call_once(io.portsBuilt, [this, &io] { io.ports = MakePortObjects(camera); });
        return io.ports;
    }
};

} // namespace
} // namespace VynUSB3::Detail

namespace VynUSB3 {

using Detail::TargetPIO;

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, (Detail::PIOPortsOf{*state_}), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PIOController.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
