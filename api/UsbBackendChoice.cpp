#include "api/UsbBackendChoice.h"

#include "VynUSB3/UsbBackend.h"
#include "api/ErrorTranslation.h"
#include "device/UsbBackendSelection.h"

#include "core/Exception.h"
#include "device/ProductTables.h"
#include "platform/usb/UsbBackend.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SecondHead.h"
#include "sim/SimBus.h"
#include "sim/StreamSettings.h"
#include "sim/VideoModeModel.h"

#if VYN_HAVE_LIBUSB
#include "platform/usb/libusb/LibusbBackend.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

namespace CVynUSB3 {
namespace {

#if VYN_HAVE_LIBUSB
constexpr bool kLibusbBuilt = true;
#else
constexpr bool kLibusbBuilt = false;
#endif

ChosenUsbBackend SimulatedCamera(const Sim::CameraModel& model)
{
    ChosenUsbBackend chosen;
    auto bus = std::make_shared<Sim::SimBus>();
    chosen.simulatedCamera = std::make_shared<Sim::Camera>(model);
    chosen.simulatedCamera->PlugInto(bus);
    chosen.backend = std::move(bus);
    return chosen;
}

#if VYN_HAVE_LIBUSB
std::shared_ptr<Platform::LibusbBackend> RealHardware()
{
    // Every product of the vendor: the slave ports of a camera have product
    // IDs that stand in no list.
    return std::make_shared<Platform::LibusbBackend>(
        Platform::LibusbDeviceFilter{ProductTables::Current().GetVendorId(), {}});
}

bool AnyKnownCamera(Platform::UsbBackend& backend)
{
    const ProductTables& tables = ProductTables::Current();
    const auto devices = backend.ListDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [&](const auto& entry) { return tables.IsKnownProduct(entry.identity.productId); });
}
#endif

} // namespace

UsbBackendKind DecideUsbBackend(std::string_view setting, bool libusbBuilt,
                                const std::function<bool()>& realCameraPresent)
{
    if (setting == "sim")
        return UsbBackendKind::Simulated;
    if (setting == "libusb") {
        if (!libusbBuilt)
            throw NotImplementedException(
                L"VYNUSB3_BACKEND=libusb: this build has no libusb backend (configure with -DVYN_WITH_LIBUSB=ON).");
        return UsbBackendKind::Libusb;
    }
    if (setting.empty() || setting == "auto")
        return libusbBuilt && realCameraPresent() ? UsbBackendKind::Libusb : UsbBackendKind::Simulated;
    throw ArgumentException(L"VYNUSB3_BACKEND", L"VYNUSB3_BACKEND must be sim, libusb or auto.");
}

ChosenUsbBackend ChooseUsbBackend()
{
    return ChooseUsbBackend(Sim::CameraModel::ForFamily(5, L"SIM00001"));
}

Sim::CameraModel DefaultSimulatedCamera()
{
    // A single-port colour area-scan camera of current firmware: its
    // revision (bits 31..16 of 0xF0F00F48) reads as the latest feature
    // table, with bulk transfers of three packets a period, and it has the
    // transfer-length register (0xF0F00380), so that a bulk transfer spans
    // XferPeriods periods instead of carrying one packet.
    constexpr uint32_t kCurrentRevision = 0x040A0000;
    constexpr uint16_t kLatestFeatureSet = 2;
    constexpr uint32_t kTransferLengthRegister = 1u << 10;
    constexpr uint32_t kSequencerManaged = 1u << 20; // of an I/O port's capabilities
    Sim::CameraModel model = Sim::CameraModel::ForFamily(5, L"SIM00001");
    model.product = L"VYN-SIM";
    model.revision = kCurrentRevision;
    model.capabilityInquiry |= kTransferLengthRegister;
    model.fullFeatureSet = kLatestFeatureSet;
    model.revisionFromFeatureSet = false;
    model.videoPeripherals = Sim::SimVideoPeripherals{};
    model.video = Sim::SimVideo::Colour();
    // Chunk data in each of its modes, off until the host enables it: the
    // frame fields but the raw stream, and per line its number, encoder
    // position and inputs, so that a host tries a line-scan reader's
    // metadata without hardware.
    namespace Bit = Sim::ChunkBit;
    model.videoPeripherals->chunkData = Sim::SimChunkData{};
    model.videoPeripherals->chunkData->offeredFields =
        Bit::FrameNumber | Bit::FrameTimeStamp | Bit::FrameEncoderPosition16 | Bit::FrameEncoderPosition32 |
        Bit::FrameInputStatus | Bit::FrameBurstNumber | Bit::FrameSequencerPage | Bit::LineNumber |
        Bit::LineEncoderPosition16 | Bit::LineEncoderPosition32 | Bit::LineInputStatus;
    for (Sim::VideoModeModel& mode : model.video->modes)
        mode.features |= Sim::ModeBlock::HasChunkData;
    // Its triggers, strobe, PLL and encoder, so that a host can try
    // triggered acquisition without hardware.
    model.triggers = Sim::SimTriggers{};
    // Its digital I/O with port 0's line wired to port 1's (port 3 kept per
    // sequencer page), its serial port with the transmit line wired back to
    // the receive line, its sequencer and its profilometer thresholds: a
    // host sees each work without hardware.
    model.pio = Sim::SimPIO{};
    model.pio->wires = {Sim::SimPIOWire{0, 1}};
    model.pio->ports[3].capabilities |= kSequencerManaged;
    model.uart = Sim::SimUART{};
    model.uart->loopback = true;
    model.sequencer = Sim::SimSequencer{};
    model.profilometer = Sim::SimProfilometer{};
    // Its user LUTs, calibration and 15 user sets: a host tries the stored
    // settings, and the settings file holds every part.
    model.maxFlashIndex = 15;
    model.userLut = Sim::SimUserLut{};
    model.userSets = Sim::SimUserSets{};
    model.calibration = Sim::SimCalibration{};
    return model;
}

Sim::CameraModel TwoHeadSimulatedCamera()
{
    // One small Mono 8 / RGB 24 mode at a moderate rate: both heads stream
    // without loading the host.
    Sim::VideoModeModel mode;
    mode.sensorWidth = 320;
    mode.sensorHeight = 240;
    mode.minSizeWord = Sim::ModeBlock::Pair(8, 2);
    mode.offeredCodings = {0, 4};
    mode.frameRate = 30.0f;
    Sim::CameraModel model = Sim::TwoHeadCameraModel(1, mode);
    model.serialNumber = L"SIM00002";
    return model;
}

Sim::CameraModel ReducedSimulatedCamera()
{
    Sim::CameraModel model = Sim::CameraModel::ForReducedCamera(L"SIM00003");
    model.basicIO->outputsWiredToLines = true;
    return model;
}

ChosenUsbBackend ChooseUsbBackend(const Sim::CameraModel& simulatedModel)
{
    const char* value = std::getenv(UsbBackendVariable);
    return ChooseUsbBackend(value != nullptr ? value : "", simulatedModel);
}

ChosenUsbBackend ChooseUsbBackend(std::string_view setting, const Sim::CameraModel& simulatedModel)
{
#if VYN_HAVE_LIBUSB
    std::shared_ptr<Platform::LibusbBackend> real;
    auto present = [&] {
        real = RealHardware();
        return AnyKnownCamera(*real);
    };
    if (DecideUsbBackend(setting, kLibusbBuilt, present) == UsbBackendKind::Libusb) {
        ChosenUsbBackend chosen;
        chosen.kind = UsbBackendKind::Libusb;
        chosen.backend = real != nullptr ? std::move(real) : RealHardware();
        return chosen;
    }
#else
    DecideUsbBackend(setting, kLibusbBuilt, [] { return false; });
#endif
    return SimulatedCamera(simulatedModel);
}

void InstallUsbBackend(ChosenUsbBackend chosen)
{
    // The simulated camera lives as long as the backend: whoever still holds
    // the backend (a device) holds the camera too.
    struct Kept {
        std::shared_ptr<Platform::UsbBackend> backend;
        std::shared_ptr<Sim::Camera> camera; // goes first: it unplugs from the backend
    };
    auto kept = std::make_shared<Kept>(Kept{chosen.backend, chosen.simulatedCamera});
    std::shared_ptr<Platform::UsbBackend> backend(kept, kept->backend.get());
    SetCurrentUsbBackend(backend);
    // The plug-in is delivered before any device listens: no device hears
    // it later as a newcomer.
    if (auto* bus = dynamic_cast<Sim::SimBus*>(backend.get()))
        bus->FlushNotifications();
}

} // namespace CVynUSB3

namespace VynUSB3 {
namespace {

UsbBackend Select(std::string_view setting, CVynUSB3::Sim::CameraModel (*simulated)() = CVynUSB3::DefaultSimulatedCamera)
{
    return CVynUSB3::Translated([&] {
        CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend(setting, simulated());
        const UsbBackend kind =
            chosen.kind == CVynUSB3::UsbBackendKind::Libusb ? UsbBackend::Libusb : UsbBackend::Simulated;
        CVynUSB3::InstallUsbBackend(std::move(chosen));
        return kind;
    });
}

} // namespace

UsbBackend SelectUsbBackend(UsbBackend choice)
{
    switch (choice) {
    case UsbBackend::Libusb:
        return Select("libusb");
    case UsbBackend::Simulated:
        return Select("sim");
    case UsbBackend::SimulatedTwoHead:
        Select("sim", CVynUSB3::TwoHeadSimulatedCamera);
        return choice;
    case UsbBackend::SimulatedReduced:
        Select("sim", CVynUSB3::ReducedSimulatedCamera);
        return choice;
    case UsbBackend::Automatic:
        break;
    }
    return Select("auto");
}

UsbBackend SelectUsbBackendFromEnvironment()
{
    const char* value = std::getenv(CVynUSB3::UsbBackendVariable);
    return Select(value != nullptr ? value : "");
}

} // namespace VynUSB3
