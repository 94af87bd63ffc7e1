// Frames from the simulated camera along the whole road: acquisition
// switched on by the video controller, the transport's threads, frame
// assembly, conversion on the image thread, delivery to the host, and the
// switch off or the camera's removal.

#include "AcquisitionRoad.h"
#include "ExpectedBitmap.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "device/CameraListMutex.h"
#include "sim/StreamFaults.h"
#include "sim/VideoPeripheralModel.h"
#include "support/ErrorMessage.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <span>
#include <string>

using namespace VynEndToEnd;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kSoakFrames = 3000;
#else
constexpr uint32_t kSoakFrames = 100000;
#endif

using VynTestSupport::WaitUntil;

// Fetches `count` different converted frames and checks every pixel of each
// against the pattern of the frame it shows; false at the first that fails.
::testing::AssertionResult DeliversPatternFrames(AcquisitionRoad& road, const Sim::StreamSettings& sensor,
                                                 Orientation turn, ColorCoding output, size_t count)
{
    std::set<uint32_t> seen;
    for (int fetch = 0; seen.size() < count && fetch < 100; ++fetch) {
        const BufferPtr frame = road.source->GetImagePtr(true);
        if (!frame)
            return ::testing::AssertionFailure() << "no frame within the image time-out";
        if (frame.GetColorCoding() != output)
            return ::testing::AssertionFailure() << "coding " << frame.GetColorCoding().GetId();
        const auto newest = static_cast<uint32_t>(road.camera.GetStreamer().GetFramesSent());
        const std::optional<uint32_t> number = MatchFrame(frame, sensor, turn, newest, 64);
        if (!number)
            return ::testing::AssertionFailure() << "a " << frame.GetWidth() << " x " << frame.GetHeight()
                                                 << " frame matches none of the last frames sent";
        seen.insert(*number);
    }
    if (seen.size() < count)
        return ::testing::AssertionFailure() << "only " << seen.size() << " different frames";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(AcquisitionRoad, ConvertedFramesShowThePatternInEveryPixel)
{
    struct Case {
        const char* name;
        size_t ports;
        uint8_t cameraFlips; // bit k: the camera offers flip k; 0: it has no flip
        ColorCoding coding;
        std::optional<ColorCoding> bitmap; // none: chosen automatically
        uint16_t width, height;
        FlipMode flip;
        RotateMode rotate;
        LineOrder order;
        ColorCoding output;
    };
    const Case cases[] = {
        {"mono 8 as it is", 1, 0x0F, ColorCoding::Mono8, {}, 64, 16, FlipMode::None, RotateMode::None,
         LineOrder::TopToBottom, ColorCoding::Mono8},
        {"mono 8 to BGR, mirrored by the camera, turned", 1, 0x0F, ColorCoding::Mono8, ColorCoding::BGR24, 32, 8,
         FlipMode::Horizontal, RotateMode::R90, LineOrder::TopToBottom, ColorCoding::BGR24},
        {"mono 16, two ports, mirrored in software", 2, 0, ColorCoding::Mono16, {}, 40, 10, FlipMode::Vertical,
         RotateMode::R180, LineOrder::TopToBottom, ColorCoding::Mono8},
        {"RGB 24 to BGR, diagonal split, two ports", 2, 0x03, ColorCoding::RGB24, {}, 24, 12, FlipMode::Diagonal,
         RotateMode::R270, LineOrder::TopToBottom, ColorCoding::BGR24},
        {"raw 8 bottom to top, camera offers vertical", 1, 0x05, ColorCoding::Raw8, ColorCoding::Mono8, 60, 14,
         FlipMode::None, RotateMode::None, LineOrder::BottomToTop, ColorCoding::Mono8},
        {"mono 16 to BGR bottom to top, turned, two ports", 2, 0x0F, ColorCoding::Mono16, ColorCoding::BGR24, 16, 6,
         FlipMode::Horizontal, RotateMode::R90, LineOrder::BottomToTop, ColorCoding::BGR24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcquisitionRoad road(RoadCameraModel(c.ports, SmallMode(64, 16), c.cameraFlips));
        VideoController& controller = *road.controller;
        VideoSource& source = *road.source;
        controller.SetColorCoding(c.coding);
        controller.SetImageSizeX(c.width);
        controller.SetImageSizeY(c.height);
        if (c.bitmap) {
            source.SetAutoBitmapColorCoding(false);
            source.SetBitmapColorCoding(*c.bitmap);
        }
        source.SetBitmapLineOrder(c.order);
        source.SetFlip(c.flip);
        source.SetRotate(c.rotate);
        controller.SetAcquire(true);
        EXPECT_TRUE(controller.GetAcquire());

        // Rows written bottom to top read as the picture mirrored upside down.
        Orientation turn{c.flip, c.rotate};
        if (c.order == LineOrder::BottomToTop)
            turn.flip = static_cast<FlipMode>(static_cast<uint32_t>(c.flip) ^ (SwapsAxes(c.rotate) ? 1u : 2u));
        EXPECT_TRUE(DeliversPatternFrames(road, SensorImage(c.width, c.height, c.coding), turn, c.output, 3));

        controller.SetAcquire(false);
        EXPECT_FALSE(source.IsRunning());
        EXPECT_EQ(source.GetAssembler().GetNumOfLostFrames(), 0u);
        EXPECT_GT(source.GetNumOfAcquiredFrames(), 0u);
    }
}

TEST(AcquisitionRoad, AFlipTheStreamingCameraRefusesIsNotTaken)
{
    AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8), 0x0F));
    VideoSource& source = *road.source;
    source.SetFlip(FlipMode::Vertical);
    road.controller->SetAcquire(true);
    try {
        source.SetFlip(FlipMode::Horizontal);
        ADD_FAILURE() << "the streaming camera took a flip";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Cannot set FlipMode during acquisition.");
    }
    EXPECT_EQ(source.GetFlip(), FlipMode::Vertical) << "the refused flip was stored";
    EXPECT_EQ(source.GetSoftwareFlip(), FlipMode::None);
    EXPECT_TRUE(DeliversPatternFrames(road, SensorImage(32, 8, ColorCoding::Mono8), {FlipMode::Vertical},
                                      ColorCoding::Mono8, 2));
    road.controller->SetAcquire(false);
    source.SetFlip(FlipMode::Horizontal);
    EXPECT_EQ(source.GetFlip(), FlipMode::Horizontal);

    // Changed in the camera behind the cached value, as a sequencer page does.
    Sim::RegisterSpace& registers = road.camera.GetRegisters();
    registers.Poke(Sim::VideoPeripheral::FlipControl, (registers.Peek(Sim::VideoPeripheral::FlipControl) & ~3u) | 2u);
    source.ApplyCameraFlipSettings();
    EXPECT_EQ(source.GetFlipModeControl().GetFlipMode(), FlipMode::Vertical);
}

// Fewer frames under ThreadSanitizer (kSoakFrames).
TEST(AcquisitionRoad, ASoakOfSmallFramesLosesNone)
{
    // One packet a frame, as fast as the host takes them.
    AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8, false), 0));
    road.camera.GetStreamer().Configure([&] {
        Sim::StreamSettings settings = road.camera.GetStreamer().GetSettings();
        settings.framesPerSecond = 0;
        return settings;
    }());
    const Sim::StreamSettings sensor = SensorImage(32, 8, ColorCoding::Mono8);

    // Every raw frame, on the collector thread: the next number, intact. One
    // kept renderer makes the expected frames: building one per frame would
    // cost more than the stream under the sanitizers.
    class Checker final : public IVideoSource::Slot {
    public:
        explicit Checker(const Sim::StreamSettings& sensor) : expected_(sensor) {}
        void Notify(IVideoSource*, BufferPtr frame) override
        {
            const uint32_t number = next_.load(std::memory_order_relaxed);
            const std::span<const uint8_t> image(frame.Body(), frame.BodySize());
            if (!std::ranges::equal(expected_.Image(0, number), image))
                faults.fetch_add(1, std::memory_order_relaxed);
            next_.store(number + 1, std::memory_order_relaxed);
        }
        uint32_t Checked() const { return next_.load(std::memory_order_relaxed); }
        std::atomic<uint32_t> faults{0};

    private:
        Sim::TestPattern::FrameRenderer expected_;
        std::atomic<uint32_t> next_{0};
    } checker(sensor);
    road.source->GetEvents().rawFrameAcquiredSignal.Connect(&checker);

    road.controller->SetAcquire(true);
    const bool arrived = WaitUntil([&] { return checker.Checked() >= kSoakFrames; }, 300s);
    road.controller->SetAcquire(false);
    road.source->GetEvents().rawFrameAcquiredSignal.Disconnect(&checker);
    // The last frame the image thread converted is intact.
    const BufferPtr last = road.source->GetImagePtr(false);
    ASSERT_TRUE(last);
    const auto sent = static_cast<uint32_t>(road.camera.GetStreamer().GetFramesSent());
    const std::optional<uint32_t> lastNumber = MatchFrame(last, sensor, {}, sent - 1, sent);
    EXPECT_TRUE(lastNumber.has_value());

    EXPECT_TRUE(arrived) << checker.Checked() << " frames";
    EXPECT_EQ(checker.faults.load(), 0u) << "frames out of order or damaged";
    EXPECT_EQ(road.source->GetAssembler().GetNumOfLostFrames(), 0u);
    EXPECT_EQ(road.camera.GetStreamer().GetFramesDropped(), 0u);
    EXPECT_EQ(road.source->GetNumOfAcquiredFrames(), checker.Checked());
}

TEST(AcquisitionRoad, UnpluggingTheCameraWhileItStreamsEndsStopAndCloseCleanly)
{
    for (size_t ports : {1u, 2u}) {
        SCOPED_TRACE(ports);
        AcquisitionRoad road(RoadCameraModel(ports, SmallMode(32, 8), 0x0F));
        VideoSource& source = *road.source;
        road.controller->SetAcquire(true);
        ASSERT_TRUE(WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= 5; }, 30s));
        // A host thread waiting for frames when the camera goes.
        auto waiting = std::async(std::launch::async, [&] {
            while (source.GetImagePtr(true)) {
            }
        });

        road.camera.Unplug();
        auto ending = std::async(std::launch::async, [&] {
            try {
                road.controller->SetAcquire(false);
            } catch (const Exception&) {
                // The camera's switch cannot be written any more; the rest stops.
            }
            road.GetDevice().Close();
        });
        ASSERT_EQ(ending.wait_for(30s), std::future_status::ready) << "stop and close hang";
        ending.get();
        ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << "a waiting fetch was not woken";
        EXPECT_FALSE(source.IsRunning());
        EXPECT_FALSE(road.controller->IsStarted());
        EXPECT_FALSE(road.GetDevice().IsOpen());
        EXPECT_FALSE(road.Iso().GetXferActive());
    }
}

// A host thread waits for a frame with a long time-out when the camera
// closes: with acquisition running (on a camera that sends nothing) and
// without, the close ends the wait at once, with nothing.
TEST(AcquisitionRoad, ClosingTheCameraEndsAWaitingFetch)
{
    constexpr uint32_t kLongTimeoutMs = 120000; // finite, so that a failing run ends
    for (bool acquiring : {false, true}) {
        SCOPED_TRACE(acquiring ? "acquiring" : "stopped");
        AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8), 0));
        VideoSource& source = *road.source;
        source.SetImageTimeout(kLongTimeoutMs);
        if (acquiring) {
            road.camera.GetStreamer().GetFaults().Add({Sim::StreamFault::Kind::Hang, 0, 0, 0, 1});
            road.controller->SetAcquire(true);
            ASSERT_TRUE(road.Iso().GetXferActive());
        }
        std::atomic<bool> fetching{false};
        auto fetch = std::async(std::launch::async, [&] {
            fetching.store(true);
            return source.GetImagePtr(true);
        });
        ASSERT_TRUE(WaitUntil([&] { return fetching.load(); }, 10s));
        std::this_thread::sleep_for(200ms); // well into its wait
        road.GetDevice().Close();
        ASSERT_EQ(fetch.wait_for(20s), std::future_status::ready) << "the fetch still waits on a closed camera";
        // The hung camera lets its frame go when the stop clears its streaming
        // bit, before the transport stops: that frame may still reach the
        // waiter. Nothing else can.
        const BufferPtr got = fetch.get();
        if (!acquiring || road.camera.GetStreamer().GetFramesSent() == 0) {
            EXPECT_FALSE(got);
        }
        EXPECT_FALSE(source.IsRunning());
    }
}

// The camera is unplugged while it streams and is back before the hot-plug
// refresh runs (the refresh waits here for the camera-list mutex). The stop
// cannot reach the camera, so its streaming bit stays on; the refresh
// reopens the camera where it is listed now, busy marker kept. This process
// holds the marker, so the bit is its own stale one: the next start clears
// it and frames flow again.
TEST(AcquisitionRoad, ACameraThatBouncedWhileStreamingStartsAgainAfterTheReopen)
{
    for (size_t ports : {1u, 2u}) {
        SCOPED_TRACE(ports);
        AcquisitionRoad road(RoadCameraModel(ports, SmallMode(32, 8), 0));
        Device& device = road.GetDevice();
        ASSERT_TRUE(device.TryOpen(0));
        VideoSource& source = *road.source;
        road.controller->SetAcquire(true);
        ASSERT_TRUE(WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= 5; }, 30s));

        {
            CVynUSB3::Lock refreshWaits(CameraListMutex());
            road.camera.Unplug();
            road.camera.PlugInto(road.bus);
        }
        road.bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        ASSERT_TRUE(device.IsOpen());
        ASSERT_TRUE(device.HoldsBusyMarker());
        EXPECT_FALSE(road.controller->IsStarted());
        ASSERT_NE(road.camera.GetRegisters().Peek(0xF0F00614) & 0x80000000u, 0u) << "the bit the stop left on";

        road.controller->SetAcquire(true);
        const uint64_t before = source.GetNumOfAcquiredFrames();
        EXPECT_TRUE(WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= before + 5; }, 30s));
        road.controller->SetAcquire(false);
    }
}

namespace {

constexpr uint32_t kRoadIsoEnable = 0xF0F00614;

bool RoadCameraStreams(AcquisitionRoad& road)
{
    return (road.camera.GetRegisters().Peek(kRoadIsoEnable) & 0x80000000u) != 0;
}

// Unplugs the camera and lets the hot-plug refresh close the device; with
// `bounce` the camera is back before the refresh runs (it waits for the
// camera-list mutex), which reopens it.
void UnplugRoadCamera(AcquisitionRoad& road, bool bounce)
{
    {
        CVynUSB3::Lock refreshWaits(CameraListMutex());
        road.camera.Unplug();
        if (bounce)
            road.camera.PlugInto(road.bus);
    }
    road.bus->FlushNotifications();
    road.GetDevice().GetRegistry().GetHotplugManager().Flush();
}

void ReplugRoadCamera(AcquisitionRoad& road)
{
    road.camera.PlugInto(road.bus);
    road.bus->FlushNotifications();
    road.GetDevice().GetRegistry().GetHotplugManager().Flush();
}

} // namespace

// Opened the common way (no busy marker), the camera is unplugged while it
// streams: the stop cannot reach it, so its streaming bit stays on. Whether
// the hot-plug refresh reopens it (it bounced) or the host does once it is
// back, the bit is this connection's own and the reopen clears it: settings
// and a new start go through without a re-initialisation.
TEST(AcquisitionRoad, ACameraUnpluggedWhileStreamingStreamsAgainAfterAPlainReopen)
{
    for (bool bounce : {true, false}) {
        SCOPED_TRACE(bounce ? "back before the refresh" : "reopened by the host");
        AcquisitionRoad road(RoadCameraModel(2, SmallMode(32, 8), 0));
        Device& device = road.GetDevice();
        VideoSource& source = *road.source;
        road.controller->SetAcquire(true);
        ASSERT_TRUE(WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= 5; }, 30s));

        UnplugRoadCamera(road, bounce);
        if (!bounce) {
            ASSERT_FALSE(device.IsOpen());
            EXPECT_TRUE(RoadCameraStreams(road)) << "the bit the stop left on";
            ReplugRoadCamera(road);
            device.SetCamera(0);
        }
        ASSERT_TRUE(device.IsOpen());
        EXPECT_FALSE(device.HoldsBusyMarker());
        EXPECT_FALSE(RoadCameraStreams(road));

        road.controller->SetImageSizeX(16);
        road.controller->SetAcquire(true);
        const uint64_t before = source.GetNumOfAcquiredFrames();
        EXPECT_TRUE(WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= before + 5; }, 30s));
        road.controller->SetAcquire(false);
        EXPECT_FALSE(RoadCameraStreams(road));
    }
}

// A streaming bit that is not this connection's own keeps refusing the
// start, and a reopen leaves it alone: the camera streams for another party
// that this process never was; or, after this process's stream was cut, for
// another holder that took the camera with a try-open before the reopen; or
// for another party that started it after the reopen, which found the camera
// back without the bit.
TEST(AcquisitionRoad, AStreamingBitOfAnotherPartyStillRefusesTheStart)
{
    enum class Story { NeverStreamedHere, TakenByATryOpen, StartedAfterTheReopen };
    for (Story story : {Story::NeverStreamedHere, Story::TakenByATryOpen, Story::StartedAfterTheReopen}) {
        SCOPED_TRACE(static_cast<int>(story));
        AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8), 0));
        Device& device = road.GetDevice();
        Device other{kFamily, {}, road.bus};
        if (story == Story::NeverStreamedHere) {
            road.camera.GetAcquisition().SetStartedElsewhere(true);
            device.SetCamera(0);
        } else {
            road.controller->SetAcquire(true);
            ASSERT_TRUE(WaitUntil([&] { return road.source->GetNumOfAcquiredFrames() >= 2; }, 30s));
            UnplugRoadCamera(road, false);
            if (story == Story::StartedAfterTheReopen)
                road.camera.GetAcquisition().SetStartedElsewhere(false); // it lost power
            ReplugRoadCamera(road);
            if (story == Story::TakenByATryOpen) {
                ASSERT_TRUE(other.TryOpen(0));
            }
            device.SetCamera(0);
            if (story == Story::StartedAfterTheReopen) {
                EXPECT_FALSE(RoadCameraStreams(road));
                road.camera.GetAcquisition().SetStartedElsewhere(true);
            }
        }
        EXPECT_TRUE(RoadCameraStreams(road)) << "left alone by the open";
        VynTestSupport::ExpectError<InvalidOperationException>(
            [&] { road.controller->SetAcquire(true); }, L"Live was already been started by another application.");
        EXPECT_FALSE(road.controller->IsStarted());
        EXPECT_TRUE(RoadCameraStreams(road));
    }
}

namespace {

// Another camera object of the process on the road's bus, not yet opened:
// a second connection to the road's camera.
class Connection {
public:
    explicit Connection(AcquisitionRoad& road) : object_(std::make_unique<VantorCamera>(road.bus))
    {
        object_->GetDevice().GetRegistry().GetHotplugManager().Flush();
        object_->GetVideoController().SetSleep(
            [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }

    Device& GetDevice() const noexcept { return object_->GetDevice(); }
    VideoController& Controller() const noexcept { return object_->GetVideoController(); }
    VideoSource& Source() const noexcept { return object_->GetVideoSource(); }

private:
    std::unique_ptr<VantorCamera> object_;
};

void ExpectStartRefused(VideoController& controller)
{
    VynTestSupport::ExpectError<InvalidOperationException>(
        [&] { controller.SetAcquire(true); }, L"Live was already been started by another application.");
    EXPECT_FALSE(controller.IsStarted());
}

::testing::AssertionResult FramesFlow(VideoSource& source)
{
    const uint64_t before = source.GetNumOfAcquiredFrames();
    if (WaitUntil([&] { return source.GetNumOfAcquiredFrames() >= before + 5; }, 30s))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no new frames: " << source.GetNumOfAcquiredFrames() - before;
}

// The road's connection streams (opened the common way) and the camera is
// unplugged: the stop cannot reach it, and it comes back streaming.
void CutTheRoadsStream(AcquisitionRoad& road)
{
    road.controller->SetAcquire(true);
    ASSERT_TRUE(FramesFlow(*road.source));
    UnplugRoadCamera(road, false);
    ASSERT_FALSE(road.GetDevice().IsOpen());
    ReplugRoadCamera(road);
    ASSERT_TRUE(RoadCameraStreams(road)) << "the bit the stop left on";
}

} // namespace

// The first connection's stream was cut by an unplug. A second connection
// of the process opens the camera, is refused, re-initialises it and
// streams. When the first connection comes back, by a plain open or a
// try-open, or while a third connection holds the camera by a try-open, no
// connection stops the second one's stream: the reopen leaves the bit on
// and every other start is refused. Once the second stops, the first starts.
TEST(AcquisitionRoad, AReopenNeverStopsTheStreamOfAnotherConnectionOfTheProcess)
{
    enum class Reopen { Plain, ByTryOpen, BesideATryOpenHolder };
    for (Reopen reopen : {Reopen::Plain, Reopen::ByTryOpen, Reopen::BesideATryOpenHolder}) {
        SCOPED_TRACE(static_cast<int>(reopen));
        AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8), 0));
        Device& first = road.GetDevice();
        CutTheRoadsStream(road);

        Connection second(road);
        second.GetDevice().SetCamera(0);
        ExpectStartRefused(second.Controller());
        second.GetDevice().Init();
        second.Controller().SetAcquire(true);
        ASSERT_TRUE(FramesFlow(second.Source()));

        std::optional<Connection> third;
        if (reopen == Reopen::BesideATryOpenHolder) {
            third.emplace(road);
            ASSERT_TRUE(third->GetDevice().TryOpen(0));
            ExpectStartRefused(third->Controller());
        }
        if (reopen == Reopen::ByTryOpen) {
            ASSERT_TRUE(first.TryOpen(0));
        } else {
            first.SetCamera(0);
        }
        EXPECT_TRUE(RoadCameraStreams(road));
        ExpectStartRefused(*road.controller);
        EXPECT_TRUE(FramesFlow(second.Source())) << "the second connection's stream was stopped";
        EXPECT_TRUE(second.Controller().GetAcquire());

        second.Controller().SetAcquire(false);
        EXPECT_FALSE(RoadCameraStreams(road));
        road.controller->SetAcquire(true);
        EXPECT_TRUE(FramesFlow(*road.source));
        road.controller->SetAcquire(false);
    }
}

// The first connection's stream was cut by an unplug, and a try-open holds
// the camera when the first reopens it: the bit may be the holder's, so it
// stays on and the start is refused. Once the holder lets go without having
// streamed, the bit is the first connection's own again: its next start, or
// its next open, switches it off, without a re-initialisation.
TEST(AcquisitionRoad, AStreamingBitLeftOnIsClearedOnceATryOpenHolderLetsGo)
{
    for (bool reopenAgain : {false, true}) {
        SCOPED_TRACE(reopenAgain ? "opened again" : "started");
        AcquisitionRoad road(RoadCameraModel(1, SmallMode(32, 8), 0));
        Device& device = road.GetDevice();
        CutTheRoadsStream(road);

        Device holder{kFamily, {}, road.bus};
        ASSERT_TRUE(holder.TryOpen(0));
        device.SetCamera(0);
        EXPECT_TRUE(RoadCameraStreams(road)) << "left alone while the holder is there";
        ExpectStartRefused(*road.controller);

        holder.Close();
        if (reopenAgain) {
            device.SetCamera(0);
            EXPECT_FALSE(RoadCameraStreams(road));
        }
        road.controller->SetAcquire(true);
        EXPECT_TRUE(FramesFlow(*road.source));
        road.controller->SetAcquire(false);
        EXPECT_FALSE(RoadCameraStreams(road));
    }
}
