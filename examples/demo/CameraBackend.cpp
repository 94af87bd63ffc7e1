#include "CameraBackend.h"

#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

namespace VynDemo {

using namespace CVynUSB3;

namespace {

// The family of the simulated camera: a single-port area-scan camera.
constexpr uint32_t kSimulatedFamily = 5;
// A current firmware: its revision (bits 31..16 of 0xF0F00F48) reads as the
// latest feature table and has bulk transfers of three packets a period...
constexpr uint32_t kCurrentRevision = 0x040A0000;
constexpr uint16_t kLatestFeatureSet = 2;
// ...and it has the transfer-length register (0xF0F00380), so that a bulk
// transfer spans XferPeriods periods instead of carrying one packet.
constexpr uint32_t kTransferLengthRegister = 1u << 10;

Sim::CameraModel SimulatedColourCamera()
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kSimulatedFamily, L"DEMO0001");
    model.product = L"VYN-SIM";
    model.revision = kCurrentRevision;
    model.capabilityInquiry |= kTransferLengthRegister;
    model.fullFeatureSet = kLatestFeatureSet;
    model.revisionFromFeatureSet = false;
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
