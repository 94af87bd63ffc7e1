#pragma once

// Simulated cameras on a bus of their own, and camera objects on that bus
// whose waits are shortened.

#include "cameras/CameraFamilies.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace VynCamerasTest {

using namespace CVynUSB3;

class SimulatedCameras {
public:
    SimulatedCameras() = default;
    SimulatedCameras(const SimulatedCameras&) = delete;
    SimulatedCameras& operator=(const SimulatedCameras&) = delete;

    Sim::Camera& Add(Sim::CameraModel model)
    {
        cameras.push_back(std::make_unique<Sim::Camera>(std::move(model)));
        cameras.back()->PlugInto(bus);
        bus->FlushNotifications();
        return *cameras.back();
    }

    // A camera object of class `Camera` on this bus, with the cameras
    // plugged in so far in its list and the acquisition switch's retries a
    // millisecond apart.
    template <class Camera = GenericCamera>
    std::unique_ptr<Camera> Make()
    {
        auto camera = std::make_unique<Camera>(bus);
        camera->GetDevice().GetRegistry().GetHotplugManager().Flush();
        camera->GetVideoController().SetSleep(
            [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        return camera;
    }

    // The bus goes last: every camera object is gone by then.
    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    std::vector<std::unique_ptr<Sim::Camera>> cameras;
};

} // namespace VynCamerasTest
