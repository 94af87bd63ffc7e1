#include "CameraBackend.h"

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

Sim::CameraModel SimulatedColourCamera()
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kSimulatedFamily, L"DEMO0001");
    model.product = L"VYN-SIM";
    model.fullFeatureSet = kFeatureSet;
    model.videoPeripherals = Sim::SimVideoPeripherals{};
    model.video = Sim::SimVideo::Colour();
    return model;
}

} // namespace

CameraBackend::CameraBackend(ChosenUsbBackend chosen)
    : chosen_(std::move(chosen)),
      description_(chosen_.kind == UsbBackendKind::Libusb ? "USB (libusb)"
                                                          : "simulated camera (no camera is attached)")
{
    if (chosen_.simulatedCamera != nullptr) {
        // The plug-in is announced before any device listens: no device
        // hears it later as a newcomer.
        static_cast<Sim::SimBus&>(*chosen_.backend).FlushNotifications();
    }
}

CameraBackend::CameraBackend(CameraBackend&&) noexcept = default;

// The camera goes first: it unplugs from the bus it is on.
CameraBackend::~CameraBackend()
{
    chosen_.simulatedCamera.reset();
}

CameraBackend ChooseCameraBackend()
{
    return CameraBackend(ChooseUsbBackend(SimulatedColourCamera()));
}

} // namespace VynDemo
