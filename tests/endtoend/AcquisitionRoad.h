#pragma once

// The streaming road of one camera head, composed as a camera composes it:
// a simulated camera on a bus of its own, the device with its streaming
// controller as hooks, the video controller on that transport, and the
// head's video source as the controller's head and the transport's packet
// consumer.

#include "acquisition/VideoControllerFormat.h"
#include "acquisition/VideoSource.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/ISOController.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"
#include "video/VideoController.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace VynEndToEnd {

using namespace CVynUSB3;

// Version 1 packet headers, so that frames spread over ports packet by packet.
constexpr uint32_t kFamily = 8;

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
        device_ = std::make_unique<Device>(
            kFamily,
            [this](Device& device) {
                auto transport = std::make_unique<ISOController>(device);
                iso_ = transport.get();
                return transport;
            },
            bus);
        device_->GetRegistry().GetHotplugManager().Flush();
        controller = std::make_unique<VideoController>(device_.get(), iso_);
        format = std::make_unique<VideoControllerFormat>(device_.get(), *controller);
        source = std::make_unique<VideoSource>(device_.get(), 0, *format);
        controller->RegisterHead(source.get());
        // The camera's retries take a millisecond here, not 100.
        controller->SetSleep([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        iso_->RegisterConsumer(&source->GetAssembler());
        device_->SetCamera(0);
    }

    // Stops and closes whatever state the test left, then lets the parts go
    // in the order that keeps every pointer among them valid.
    ~AcquisitionRoad()
    {
        try {
            controller->SetAcquire(false);
        } catch (const Exception&) {
            // A camera that is gone or refused: the close below stops the rest.
        }
        device_->Close();
        device_.reset();
        source.reset();
        format.reset();
        controller.reset();
    }
    AcquisitionRoad(const AcquisitionRoad&) = delete;
    AcquisitionRoad& operator=(const AcquisitionRoad&) = delete;

    Device& GetDevice() const noexcept { return *device_; }
    ISOController& Iso() const noexcept { return *iso_; }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    std::unique_ptr<VideoController> controller;
    std::unique_ptr<VideoControllerFormat> format;
    std::unique_ptr<VideoSource> source;

private:
    ISOController* iso_ = nullptr;
    std::unique_ptr<Device> device_;
};

} // namespace VynEndToEnd
