// Frames from a simulated reduced camera (family 5) through its camera
// object: free-running at the camera's pace, and one frame per trigger of
// its IIDC trigger.

#include "AcquisitionRoad.h"
#include "ExpectedBitmap.h"

#include "cameras/TamoCamera.h"
#include "io/IBasicTriggerManager.h"
#include "sim/LegacyTriggerModel.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>

using namespace VynEndToEnd;
using namespace std::chrono_literals;

namespace {

using VynTestSupport::WaitUntil;

// The 32 x 8 size feeds both the simulated camera's mode (SmallMode) and the controller's image
// size, so the two must stay equal or the frames would not match the mode.
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 8;

// A reduced camera with one small mode, opened by its camera object.
class ReducedRoad {
public:
    // ModelOf runs in the initializer list, so the camera already has its one mode when the body
    // plugs it into the bus. The bus's notifications are flushed before the camera object is made.
    // The object's hotplug manager is flushed before SetCamera(0) selects the first camera. Colour
    // coding and size are set only after that selection.
    ReducedRoad() : camera(ModelOf())
    {
        camera.PlugInto(bus);
        bus->FlushNotifications();
        object = std::make_unique<TamoCamera>(bus);
        object->GetDevice().GetRegistry().GetHotplugManager().Flush();
        // The controller's sleep hook ignores its argument and always waits 1 ms, which keeps the
        // waits inside acquisition short.
        object->GetVideoController().SetSleep([](uint32_t) { std::this_thread::sleep_for(1ms); });
        object->GetDevice().SetCamera(0);
        VideoController& controller = object->GetVideoController();
        controller.SetColorCoding(ColorCoding::Mono8);
        controller.SetImageSizeX(kWidth);
        controller.SetImageSizeY(kHeight);
    }
    ReducedRoad(const ReducedRoad&) = delete;
    ReducedRoad& operator=(const ReducedRoad&) = delete;

    VideoSource& Source() { return object->GetVideoSource(); }
    IBasicTriggerManager& Trigger() { return object->GetTrigger(); }
    void SetAcquire(bool on) { object->GetVideoController().SetAcquire(on); }

    // The bus is declared before the camera, so it exists when the constructor body plugs the
    // camera in. Members are destroyed in reverse order, so the object is torn down while the
    // camera and bus it uses still exist.
    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    std::unique_ptr<TamoCamera> object; // goes first

private:
    // Builds the reduced camera's model with exactly one video mode, numbered 0 and made current,
    // so the controller's later settings apply to that mode.
    static Sim::CameraModel ModelOf()
    {
        Sim::CameraModel model = Sim::CameraModel::ForReducedCamera();
        Sim::SimVideo video;
        video.modes = {SmallMode(kWidth, kHeight)};
        video.modes.front().mode = 0;
        video.currentMode = 0;
        model.video = video;
        return model;
    }
};

} // namespace

// With the trigger off by default, the camera free-runs. The loop fetches until three different
// frame numbers are seen, or 100 fetches pass. Each frame must match one of the 64 frames up to
// the newest sent. No frame may be lost, and the legacy trigger must take no frame start.
TEST(ReducedCameraAcquisition, FreeRunningFramesShowTheCamerasPattern)
{
    ReducedRoad road;
    ASSERT_FALSE(road.Trigger().GetEnabled());
    road.SetAcquire(true);
    const Sim::StreamSettings sensor = SensorImage(kWidth, kHeight, ColorCoding::Mono8);
    std::set<uint32_t> seen;
    for (int fetch = 0; seen.size() < 3 && fetch < 100; ++fetch) {
        const BufferPtr frame = road.Source().GetImagePtr(true);
        ASSERT_TRUE(frame) << "no frame within the image time-out";
        // The count is read after the frame arrived, so it already includes that frame and
        // MatchFrame searches back from it.
        const auto newest = static_cast<uint32_t>(road.camera.GetStreamer().GetFramesSent());
        const std::optional<uint32_t> number = MatchFrame(frame, sensor, {}, newest, 64);
        ASSERT_TRUE(number) << "a frame matches none of the last frames sent";
        seen.insert(*number);
    }
    EXPECT_EQ(seen.size(), 3u);
    road.SetAcquire(false);
    EXPECT_EQ(road.Source().GetAssembler().GetNumOfLostFrames(), 0u);
    EXPECT_EQ(road.camera.GetLegacyTrigger()->GetFrameStartsTaken(), 0u);
}

TEST(ReducedCameraAcquisition, EachTriggerDeliversExactlyOneFrame)
{
    struct Case {
        const char* name;
        TriggerSource source;
    };
    // Each source gets a fresh road, so no count carries over from the other case. The external
    // case fires by driving input 0 high and then low, one edge pair per trigger.
    for (const Case c : {Case{"software", TriggerSource::Software}, Case{"external edge", TriggerSource::External}}) {
        SCOPED_TRACE(c.name);
        ReducedRoad road;
        IBasicTriggerManager& trigger = road.Trigger();
        trigger.SetSource(c.source);
        trigger.SetEnabled(true);
        Sim::LegacyTriggerModel& camera = *road.camera.GetLegacyTrigger();
        const std::function<void()> fire = c.source == TriggerSource::Software
                                               ? std::function<void()>([&] { trigger.SoftwareTrigger(); })
                                               : std::function<void()>([&] {
                                                     camera.DriveInput(0, true);
                                                     camera.DriveInput(0, false);
                                                 });
        road.SetAcquire(true);
        // No trigger, no frame.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(road.Source().GetNumOfAcquiredFrames(), 0u);

        constexpr uint32_t kTriggers = 3;
        for (uint32_t n = 1; n <= kTriggers; ++n) {
            fire();
            // The wait succeeds once at least n frames have arrived, so each trigger is given up
            // to 10 s.
            EXPECT_TRUE(WaitUntil([&] { return road.Source().GetNumOfAcquiredFrames() >= n; }, 10s)) << "trigger " << n;
        }
        // The extra 300 ms gives a surplus frame time to arrive. Then the host's count, the
        // camera's sent frames and the trigger's frame starts must all equal 3.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(road.Source().GetNumOfAcquiredFrames(), kTriggers);
        EXPECT_EQ(road.camera.GetStreamer().GetFramesSent(), kTriggers);
        EXPECT_EQ(camera.GetFrameStartsTaken(), kTriggers);
        road.SetAcquire(false);
    }
}
