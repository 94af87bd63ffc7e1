#include "CameraBackend.h"

#include "device/CameraList.h"
#include "device/UsbBackendSelection.h"
#include "platform/usb/UsbBackend.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

namespace VynDemo {

using namespace CVynUSB3;

namespace {

// The family of the simulated camera: a single-port area-scan camera.
constexpr uint32_t kSimulatedFamily = 5;
// The image features of the latest firmware, which a camera's parts read at open.
constexpr uint16_t kFeatureSet = 2;

std::unique_ptr<Sim::Camera> MakeSimulatedCamera()
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kSimulatedFamily, L"DEMO0001");
    model.product = L"VYN-SIM";
    model.fullFeatureSet = kFeatureSet;
    model.videoPeripherals = Sim::SimVideoPeripherals{};
    model.video = Sim::SimVideo::Colour();
    return std::make_unique<Sim::Camera>(std::move(model));
}

} // namespace

CameraBackend::CameraBackend(std::shared_ptr<Platform::UsbBackend> usb, std::string description)
    : usb_(std::move(usb)), description_(std::move(description))
{
}

CameraBackend::CameraBackend(std::shared_ptr<Sim::SimBus> bus, std::unique_ptr<Sim::Camera> camera)
    : usb_(bus), simulatedBus_(std::move(bus)), simulatedCamera_(std::move(camera)),
      description_("simulated camera (no camera is attached)")
{
}

CameraBackend::CameraBackend(CameraBackend&&) noexcept = default;

// The camera goes first: it unplugs from the bus it is on.
CameraBackend::~CameraBackend()
{
    simulatedCamera_.reset();
}

CameraBackend ChooseCameraBackend()
{
    // Real cameras: the process's current backend. Until the libusb backend
    // is built it lists none, and the demo runs on its simulated camera.
    std::shared_ptr<Platform::UsbBackend> hardware = GetCurrentUsbBackend();
    if (EnumerateCameras(*hardware)->Count() != 0)
        return CameraBackend(std::move(hardware), "USB");

    auto bus = std::make_shared<Sim::SimBus>();
    std::unique_ptr<Sim::Camera> camera = MakeSimulatedCamera();
    camera->PlugInto(bus);
    // The plug-in is announced before any device listens: no device hears
    // it later as a newcomer.
    bus->FlushNotifications();
    return CameraBackend(std::move(bus), std::move(camera));
}

} // namespace VynDemo
