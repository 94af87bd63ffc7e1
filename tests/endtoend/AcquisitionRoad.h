#pragma once

// The streaming road of one camera head: a simulated camera on a bus of its
// own, opened by a camera object of its family (the device, its streaming
// controller, the video controller and the head's video source).

#include "cameras/CameraFamilies.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace VynEndToEnd {

using namespace CVynUSB3;

// Version 1 packet headers, so that frames spread over ports packet by packet.
constexpr uint32_t kFamily = CameraFamilyCode::Vantor;

// One partial-scan mode of a small sensor; the mode's frame rate sets the
// camera's pace, and without one the camera streams as fast as the host takes.
inline Sim::VideoModeModel SmallMode(uint16_t width, uint16_t height, bool paced = true)
{
    namespace B = Sim::ModeBlock;
    Sim::VideoModeModel mode;
    mode.sensorWidth = width;
    mode.sensorHeight = height;
    mode.minSizeWord = B::Pair(8, 2);
    mode.unitSizeX = 4;
    mode.unitSizeY = 2;
    mode.unitStartX = 4;
    mode.unitStartY = 2;
    mode.offeredCodings = {0, 4, 5, 9}; // Mono 8, RGB 24, Mono 16, Raw 8
    if (!paced)
        mode.features &= ~B::HasFrameRate;
    return mode;
}

// A camera of `ports` USB ports with one such mode, and a flip of its own
// offering the flips in `offeredFlips` (bit k: flip k; 0: no flip register).
inline Sim::CameraModel RoadCameraModel(size_t ports, const Sim::VideoModeModel& mode, uint8_t offeredFlips)
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kFamily, L"SIM00001", ports);
    model.fullFeatureSet = 2; // the feature registers every camera answers
    Sim::SimVideo video;
    video.modes = {mode};
    video.modes.front().mode = 0;
    video.currentMode = 0;
    model.video = video;
    Sim::SimVideoPeripherals peripherals;
    if (offeredFlips != 0)
        peripherals.flip = Sim::SimFlip{.offered = offeredFlips};
    model.videoPeripherals = peripherals;
    return model;
}

class AcquisitionRoad {
public:
    // Plugs the camera in and opens it: the controller finds its modes.
    explicit AcquisitionRoad(Sim::CameraModel model) : camera(std::move(model))
    {
        camera.PlugInto(bus);
        bus->FlushNotifications();
        object_ = std::make_unique<VantorCamera>(bus);
        object_->GetDevice().GetRegistry().GetHotplugManager().Flush();
        controller = &object_->GetVideoController();
        source = &object_->GetVideoSource();
        // The camera's retries take a millisecond here, not 100.
        controller->SetSleep([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        object_->GetDevice().SetCamera(0);
    }

    // Whatever state the test left, the camera object stops and closes
    // before its parts go.
    ~AcquisitionRoad() = default;
    AcquisitionRoad(const AcquisitionRoad&) = delete;
    AcquisitionRoad& operator=(const AcquisitionRoad&) = delete;

    Device& GetDevice() const noexcept { return object_->GetDevice(); }
    ISOController& Iso() const noexcept { return object_->GetStreamingController(); }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    // Parts of the camera object.
    VideoController* controller = nullptr;
    VideoSource* source = nullptr;

private:
    std::unique_ptr<VantorCamera> object_; // goes first
};

} // namespace VynEndToEnd
