// Acquisition with the frame-start trigger: the camera sends one frame per
// trigger, and the host receives exactly those frames.

#include "AcquisitionRoad.h"

#include "io/TriggerManager.h"
#include "sim/TriggerModel.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

using namespace VynEndToEnd;
using namespace std::chrono_literals;

namespace {

using VynTestSupport::WaitUntil;

// The same line number configures the external input and is driven on the simulated camera, so the
// two must agree for an edge to count.
constexpr uint8_t kInputLine = 2;

// Starts from the road's model with a 64 x 16 mode and adds a default SimTriggers. This makes
// GetTriggers return a trigger model for the tests to drive and count.
Sim::CameraModel TriggeredCameraModel()
{
    Sim::CameraModel model = RoadCameraModel(1, SmallMode(64, 16), 0);
    model.triggers = Sim::SimTriggers{};
    return model;
}

} // namespace

TEST(TriggeredAcquisition, EachFrameStartTriggerDeliversExactlyOneFrame)
{
    struct Case {
        const char* name;
        TriggerSource source;
    };
    for (const Case c : {Case{"software", TriggerSource::Software}, Case{"external edge", TriggerSource::External}}) {
        SCOPED_TRACE(c.name);
        // A fresh road per source keeps the frame counts of the two cases apart.
        AcquisitionRoad road(TriggeredCameraModel());
        // Beside the road's parts, over its device, as the camera composes it.
        TriggerManager triggers(&road.GetDevice());
        triggers.Refresh();
        ITriggerControl& frameStart = triggers.GetFrameStartTrigger();
        frameStart.SetSource(c.source);
        frameStart.SetExternalInput(kInputLine);
        frameStart.SetEnabled(true);
        Sim::TriggerModel& camera = *road.camera.GetTriggers();
        // The external case fires a rising and then a falling edge on the configured input, which
        // makes one trigger per call.
        const std::function<void()> fire = c.source == TriggerSource::Software
                                               ? std::function<void()>([&] { triggers.SoftwareTrigger(); })
                                               : std::function<void()>([&] {
                                                     camera.DriveInput(kInputLine, true);
                                                     camera.DriveInput(kInputLine, false);
                                                 });

        road.controller->SetAcquire(true);
        // No trigger, no frame.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(road.source->GetNumOfAcquiredFrames(), 0u);
        EXPECT_EQ(road.camera.GetStreamer().GetFramesSent(), 0u);

        constexpr uint32_t kTriggers = 5;
        for (uint32_t n = 1; n <= kTriggers; ++n) {
            fire();
            EXPECT_TRUE(WaitUntil([&] { return road.source->GetNumOfAcquiredFrames() >= n; }, 10s)) << "trigger " << n;
            // The count must equal n right after it reaches n. A trigger that delivered two frames
            // would therefore fail at that trigger rather than at the end.
            EXPECT_EQ(road.source->GetNumOfAcquiredFrames(), n);
        }
        // The pause lets any surplus frame arrive before the final counts. Host, camera streamer
        // and trigger model must then all report exactly 5.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(road.source->GetNumOfAcquiredFrames(), kTriggers);
        EXPECT_EQ(road.camera.GetStreamer().GetFramesSent(), kTriggers);
        EXPECT_EQ(camera.GetFrameStartsTaken(), kTriggers);
        // Each one whole and readable.
        EXPECT_TRUE(road.source->GetRawDataPtr(false));
        road.controller->SetAcquire(false);
    }
}

TEST(TriggeredAcquisition, WithTheTriggerSwitchedOffTheCameraStreamsAtItsPace)
{
    // Without any trigger call, the camera must send at least 3 frames within 10 s while the
    // trigger model records no frame start.
    AcquisitionRoad road(TriggeredCameraModel());
    TriggerManager triggers(&road.GetDevice());
    triggers.Refresh();
    triggers.GetFrameStartTrigger().SetEnabled(false);
    road.controller->SetAcquire(true);
    EXPECT_TRUE(WaitUntil([&] { return road.camera.GetStreamer().GetFramesSent() >= 3; }, 10s));
    EXPECT_EQ(road.camera.GetTriggers()->GetFrameStartsTaken(), 0u);
}
