/*
 * Test fixture that plugs a simulated camera with the serial port and the profilometer into a bus
 * of its own, opens it as camera 0 through a Device and initialises a VideoController on it.
 * Members are built in the order they are declared (bus, camera, device, controller), so the
 * device gets a bus that already exists. The constructor flushes bus and hotplug notifications
 * before selecting the camera, and it clears the transaction log last, so Mark, Since and Writes
 * see only a test's own accesses.
 */
#pragma once

#include "support/ErrorMessage.h"

#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/ProfilometerControl.h"
#include "io/UARTControl.h"
#include "sim/Camera.h"
#include "sim/ProfilometerModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/UARTModel.h"
#include "video/VideoController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace VynIoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A camera with the serial port and the profilometer as `model` gives them,
// opened with the video controller initialised (mode 0 is 640 pixels wide)
// and both controls refreshed. The register cache is off, so that every
// getter reads the camera; it is switched on again at the end.
class PeripheralCamera {
public:
    // The camera is built from the caller's model with video mode 0 added.
    explicit PeripheralCamera(CameraModel model) : camera(ModelWithVideo(std::move(model)))
    {
        // Switched off before plugging in, so initialisation already reads the camera.
        GlobalOptions::SetRegisterCacheEnabled(false);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        // Both flushes come before SetCamera(0), so the device already knows of the plugged-in
        // camera.
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        // Any wait the controller asks for returns at once.
        controller.SetSleep([](uint32_t) {});
        controller.Initialize();
        // Setup traffic is cleared, so marks count only what a test does.
        camera.GetLog().Clear();
    }
    ~PeripheralCamera()
    {
        // The device is closed before the camera leaves the bus.
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    PeripheralCamera(const PeripheralCamera&) = delete;
    PeripheralCamera& operator=(const PeripheralCamera&) = delete;

    // Both peripherals are present by default; passing std::nullopt leaves one out.
    static CameraModel WithBoth(std::optional<SimUART> uart = SimUART{},
                                std::optional<SimProfilometer> profilometer = SimProfilometer{})
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.uart = uart;
        model.profilometer = profilometer;
        return model;
    }

    UARTModel& Uart() { return *camera.GetUART(); }
    uint32_t UartRegister(uint32_t offset) { return Uart().AddressOf(offset); }
    uint32_t ProfilometerRegister(uint32_t offset) { return camera.GetProfilometer()->AddressOf(offset); }

    uint64_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Since(uint64_t mark) { return camera.GetLog().GetEntriesSince(mark); }
    std::vector<Transaction> Writes(uint64_t mark)
    {
        std::vector<Transaction> writes;
        for (const Transaction& entry : Since(mark))
            if (entry.IsWrite())
                writes.push_back(entry);
        return writes;
    }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    Device device{1, {}, bus};
    VideoController controller{&device};

private:
    // Only mode 0's width is set; every other video field keeps the SimVideo default.
    static CameraModel ModelWithVideo(CameraModel model)
    {
        SimVideo video;
        video.modes[0].sizeX = 640;
        model.video = video;
        return model;
    }
};

using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

} // namespace VynIoTest
