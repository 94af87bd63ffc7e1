// The camera transactions of one sequencer page switch: the control word
// written, then the page refresh that re-reads every sequencer-managed
// register the library caches (the features the camera marks and the
// video modes' marked settings). The figure is a count, set by what the
// camera manages, not a speed: no other library does this work, so no
// peer runs beside it and no ratio is printed. The time per switch is shown
// for reference only (against the simulated camera).

#include <benchmark/benchmark.h>

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "controls/ISequencerRefreshable.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/SequencerControl.h"
#include "sim/Camera.h"
#include "sim/SequencedRegisters.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "video/VideoController.h"

#include <memory>

using namespace CVynUSB3;

namespace {

// The camera's page refresh: the feature controller and the video modes.
class PageRefresh : public ISequencerRefreshable {
public:
    PageRefresh(FeatureController& features, VideoController& video) : features_(features), video_(video) {}
    void RefreshSequencerManaged() override
    {
        features_.Refresh();
        video_.RefreshDescriptors();
    }

private:
    FeatureController& features_;
    VideoController& video_;
};

Sim::CameraModel SequencedCamera()
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(5);
    model.fullFeatureSet = 2;
    Sim::SimVideo video;
    for (Sim::VideoModeModel& mode : video.modes) {
        mode.features |= Sim::ModeBlock::HasSequencerWord;
        mode.sequencerWord =
            Sim::SequencedField::Geometry | Sim::SequencedField::FrameRate | Sim::SequencedField::LinePeriod;
    }
    model.video = video;
    model.sequencer = Sim::SimSequencer{};
    return model;
}

void PageSwitch(benchmark::State& state)
{
    GlobalOptions::SetRegisterCacheEnabled(true);
    auto bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera(SequencedCamera());
    camera.PlugInto(bus);
    bus->FlushNotifications();
    Device device{1, {}, bus};
    device.GetRegistry().GetHotplugManager().Flush();
    device.SetCamera(0);
    FeatureInquireable inquiry{&device, 0};
    FeatureController features{&device, &inquiry, 0};
    VideoController video{&device};
    inquiry.SetFeatureTableVersion(2);
    inquiry.RefreshFeatures();
    features.UpdateForFirmware();
    video.RegisterFeatureParts(&inquiry, &features);
    video.Initialize();
    PageRefresh refresh(features, video);
    SequencerControl sequencer(&device, &video, &refresh);
    sequencer.Refresh();

    camera.GetLog().Clear();
    int page = 0;
    for (auto _ : state) {
        page ^= 1;
        sequencer.SetPage(page);
    }
    state.counters["transactions/switch"] =
        static_cast<double>(camera.GetLog().GetCount()) / static_cast<double>(state.iterations());
    device.Close();
    camera.Unplug();
}

} // namespace

BENCHMARK(PageSwitch)->Name("SequencerPageSwitch")->UseRealTime();

BENCHMARK_MAIN();
