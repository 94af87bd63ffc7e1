#pragma once

#include "SimulatedCamera.h"

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/ImageFeatures.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VynControlsTest {

// The simulated full colour camera of one firmware revision, opened the way
// a camera class opens it: the feature inquiry refreshed with the revision
// as its feature-table version, then the feature controller brought up to
// date. The register cache is on unless a test switches it off.
class FullCamera {
public:
    explicit FullCamera(uint16_t revision) : camera(ModelOf(revision))
    {
        CVynUSB3::GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        Open(revision);
        camera.GetLog().Clear();
    }
    ~FullCamera()
    {
        device.Close();
        camera.Unplug();
        CVynUSB3::GlobalOptions::SetRegisterCacheEnabled(true);
    }
    FullCamera(const FullCamera&) = delete;
    FullCamera& operator=(const FullCamera&) = delete;

    // The open steps for a feature-table version.
    void Open(uint16_t version)
    {
        inquiry.SetFeatureTableVersion(version);
        inquiry.RefreshFeatures();
        controller.UpdateForFirmware();
    }

    CVynUSB3::Sim::FeatureRegisterModel& Model() { return camera.GetImageFeatures()->GetFeatures(); }
    size_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<CVynUSB3::Sim::Transaction> Since(size_t mark) { return camera.GetLog().GetEntriesSince(mark); }

    std::shared_ptr<CVynUSB3::Sim::SimBus> bus = std::make_shared<CVynUSB3::Sim::SimBus>();
    CVynUSB3::Sim::Camera camera;
    CVynUSB3::Device device{1, {}, bus};
    CVynUSB3::FeatureInquireable inquiry{&device, 0};
    CVynUSB3::FeatureController controller{&device, &inquiry, 0};

private:
    static CVynUSB3::Sim::CameraModel ModelOf(uint16_t revision)
    {
        CVynUSB3::Sim::CameraModel model = CVynUSB3::Sim::CameraModel::ForFamily(5);
        model.fullFeatureSet = revision;
        return model;
    }
};

// A camera of only the features given (no couplings), opened with
// feature-table version 2.
struct SmallCamera {
    explicit SmallCamera(std::vector<CVynUSB3::Sim::SimFeature> featureSet) : sim(std::move(featureSet))
    {
        inquiry.SetFeatureTableVersion(2);
        inquiry.RefreshFeatures();
        controller.UpdateForFirmware();
        sim.camera.GetLog().Clear();
    }
    SimulatedCamera sim;
    CVynUSB3::FeatureInquireable inquiry{&sim.device, 0};
    CVynUSB3::FeatureController controller{&sim.device, &inquiry, 0};
};

} // namespace VynControlsTest
