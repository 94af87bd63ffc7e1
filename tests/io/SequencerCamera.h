#pragma once

#include "support/ErrorMessage.h"

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "controls/ISequencerRefreshable.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/SequencerControl.h"
#include "sim/Camera.h"
#include "sim/ImageFeatures.h"
#include "sim/RegisterPages.h"
#include "sim/SequencedRegisters.h"
#include "sim/SequencerModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/VideoModeModel.h"
#include "video/VideoController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VynIoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// Stands in for the camera's page refresh: runs what it is given.
class RefresherStandIn : public ISequencerRefreshable {
public:
    void RefreshSequencerManaged() override
    {
        ++calls;
        if (onRefresh)
            onRefresh();
    }
    int calls = 0;
    std::function<void()> onRefresh;
};

// A mode whose frame rate the sequencer manages.
inline SimVideo SequencedFrameRateVideo()
{
    SimVideo video;
    video.modes[0].features |= ModeBlock::HasSequencerWord;
    video.modes[0].sequencerWord = SequencedField::FrameRate;
    return video;
}

// The full colour camera with a sequencer (Gain is sequencer-managed in its
// feature set) and video modes, opened the way a camera opens it: the
// feature parts refreshed and registered, the video controller initialised,
// the sequencer refreshed and handed to both as their guard. The register
// cache is on unless a test switches it off; it is switched on again at
// the end.
class SequencerCamera {
public:
    explicit SequencerCamera(std::optional<SimSequencer> config = SimSequencer{},
                             SimVideo video = SequencedFrameRateVideo())
        : camera(ModelWith(config, std::move(video)))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        inquiry.SetFeatureTableVersion(2);
        inquiry.RefreshFeatures();
        features.UpdateForFirmware();
        controller.RegisterFeatureParts(&inquiry, &features);
        controller.SetSleep([](uint32_t) {});
        controller.Initialize();
        features.SetSequencer(&sequencer);
        controller.SetSequencerGuard(&sequencer);
        sequencer.Refresh();
        camera.GetLog().Clear();
    }
    ~SequencerCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    SequencerCamera(const SequencerCamera&) = delete;
    SequencerCamera& operator=(const SequencerCamera&) = delete;

    SequencerModel& Model() { return *camera.GetSequencer(); }
    RegisterPages& Pages() { return *camera.GetRegisterPages(); }
    uint32_t Register(uint32_t offset) { return Model().AddressOf(offset); }
    uint32_t Peek(uint32_t offset) { return camera.GetRegisters().Peek(Register(offset)); }
    void Poke(uint32_t offset, uint32_t value) { camera.GetRegisters().Poke(Register(offset), value); }

    size_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Writes(size_t mark)
    {
        std::vector<Transaction> writes;
        for (const Transaction& entry : camera.GetLog().GetEntriesSince(mark))
            if (entry.IsWrite())
                writes.push_back(entry);
        return writes;
    }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    Device device{1, {}, bus};
    FeatureInquireable inquiry{&device, 0};
    FeatureController features{&device, &inquiry, 0};
    VideoController controller{&device};
    RefresherStandIn refresher;
    SequencerControl sequencer{&device, &controller, &refresher};

private:
    static CameraModel ModelWith(std::optional<SimSequencer> config, SimVideo video)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.fullFeatureSet = 2;
        model.video = std::move(video);
        model.sequencer = config;
        return model;
    }
};

using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

} // namespace VynIoTest
