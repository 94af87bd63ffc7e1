// A full camera whose sequencer moves the page while it acquires: what the
// host reads and writes after the run is the page the camera stopped on.

#include "CameraRig.h"

#include "sim/SequencerModel.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace VynCamerasTest;
using namespace std::chrono_literals;
namespace R = CVynUSB3::Sim::SequencerRegister;

// Gain differs between pages 0 and 1; the host selects page 1, and every
// frame start of the run returns the camera to page 0.
TEST(SequencerRun, AfterAStopTheFeaturesAreThoseOfThePageTheCameraShows)
{
    SimulatedCameras rig;
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    model.sequencer->reset = R::SourceWord(R::FrameStart);
    Sim::Camera& sim = rig.Add(model);
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(0);
    FeatureController& features = camera->GetFeatureController();
    SequencerControl& sequencer = camera->GetSequencerControl();
    const uint32_t pageZeroGain = features.GetGain();
    const uint32_t pageOneGain = pageZeroGain + 1;
    sequencer.SetPage(1);
    features.SetGain(pageOneGain);

    sequencer.SetEnabled(true);
    camera->GetVideoController().SetAcquire(true);
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return sim.GetSequencer()->GetPage() == 0; }, 60s));
    camera->GetVideoController().SetAcquire(false);

    EXPECT_EQ(sequencer.GetPage(), 0);
    EXPECT_EQ(features.GetGain(), pageZeroGain);
    // The host's change lands on page 0, where the camera stopped.
    features.SetGain(pageOneGain);
    sequencer.SetPage(1);
    sequencer.SetPage(0);
    EXPECT_EQ(features.GetGain(), pageOneGain);
}
