// The two-head camera along the whole road: both heads stream from the
// simulated camera on streams 0 and 1, the second head lagging or dropping
// frames, and the host fetches pairs of frames taken together, raw and
// converted, each of whose pixels show the same frame number.

#include "AcquisitionRoad.h"
#include "ExpectedBitmap.h"

#include "cameras/VantorMPCamera.h"
#include "sim/SecondHead.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

using namespace VynEndToEnd;

namespace {

// Fewer pairs under the sanitizers, whose runs must stay short.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VYN_TWO_HEAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VYN_TWO_HEAD_SANITIZED 1
#endif
#endif
#if defined(VYN_TWO_HEAD_SANITIZED)
constexpr uint64_t kLaggingPairs = 2000;
constexpr uint64_t kOtherPairs = 300;
#else
constexpr uint64_t kLaggingPairs = 10000;
constexpr uint64_t kOtherPairs = 1000;
#endif

constexpr uint32_t kTwoHeadWidth = 32;
constexpr uint32_t kTwoHeadHeight = 8;

// Pairs checked against the frames the camera sent. One kept renderer
// makes the expected frames: building one per frame would cost more than
// the stream under the sanitizers.
class PairTally {
public:
    explicit PairTally(const Sim::StreamSettings& sensor)
        : expected_(sensor), firstRow_(Sim::RowBytes(sensor))
    {
    }

    // Both frames, whole, against the frames of one number; the pair was
    // completed among the frames sent up to `newest`.
    void Check(uint32_t newest, std::span<const uint8_t> head0, std::span<const uint8_t> head1)
    {
        ++pairs;
        const std::optional<uint32_t> number = Identify(newest, head0);
        if (!number) {
            ++unknown;
            return;
        }
        if (!std::ranges::equal(expected_.Image(0, *number), head0) ||
            !std::ranges::equal(expected_.Image(1, *number), head1))
            ++mismatched;
    }

    uint64_t pairs = 0;
    uint64_t mismatched = 0; // the heads' frames are not both of one frame number
    uint64_t unknown = 0;    // head 0's frame is none of the last frames sent

private:
    // The frame whose first row the image shows, newest first: a row's
    // hash bits tell apart any 8192 frames in a row.
    std::optional<uint32_t> Identify(uint32_t newest, std::span<const uint8_t> image)
    {
        constexpr uint32_t kWindow = 4096;
        if (image.size() < firstRow_.size())
            return std::nullopt;
        for (uint32_t back = 0; back < kWindow && back <= newest; ++back) {
            expected_.Row(0, newest - back, 0, 0, firstRow_.data());
            if (std::ranges::equal(firstRow_, image.first(firstRow_.size())))
                return newest - back;
        }
        return std::nullopt;
    }

    Sim::TestPattern::FrameRenderer expected_;
    std::vector<uint8_t> firstRow_;
};

class TwoHeadRoad {
public:
    explicit TwoHeadRoad(Sim::CameraModel model) : camera(std::move(model))
    {
        // Small frames as fast as the host takes them (the camera never runs
        // far ahead of it): the frame ids wrap around many times a second.
        Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
        settings.framesPerSecond = 0;
        camera.GetStreamer().Configure(settings);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        object = std::make_unique<VantorMPCamera>(bus);
        object->GetDevice().GetRegistry().GetHotplugManager().Flush();
        object->GetVideoController().SetSleep(
            [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        object->GetDevice().SetCamera(0);
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    std::unique_ptr<VantorMPCamera> object; // goes first
};

struct TwoHeadCase {
    const char* name;
    uint8_t headerVersion;
    Sim::SecondHeadTiming timing;
    uint64_t rawPairs;
};

// Raw pairs on this thread, converted pairs on another meanwhile (taken as
// they come: the host misses the sets completed while it checks one).
TEST(TwoHeadAcquisition, DeliversMatchedPairsOnly)
{
    const TwoHeadCase cases[] = {
        {"head 1 four frames behind", 1, {.lagFrames = 4}, kLaggingPairs},
        {"head 1 two behind, dropping every 7th", 1, {.lagFrames = 2, .dropEvery = 7}, kOtherPairs},
        {"version-0 headers, no frame ids", 0, {}, kOtherPairs},
    };
    for (const TwoHeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoHeadRoad road(Sim::TwoHeadCameraModel(c.headerVersion, SmallMode(kTwoHeadWidth, kTwoHeadHeight, false), c.timing));
        const Sim::StreamSettings sensor = SensorImage(kTwoHeadWidth, kTwoHeadHeight, ColorCoding::Mono8);
        VantorMPCamera& camera = *road.object;
        // Frame numbers start at 0 with each acquisition.
        const auto NewestSent = [&] { return static_cast<uint32_t>(road.camera.GetStreamer().GetFramesSent()); };
        camera.GetVideoController().SetAcquire(true);

        // Version-0 headers carry no id: converted frames of the two heads'
        // image threads may pair across frames, so only raw pairs count there.
        PairTally converted(sensor);
        std::thread host;
        if (c.headerVersion == 1)
            host = std::thread([&] {
                for (;;) {
                    Array<BufferPtr> set;
                    camera.GetSyncFrames(set, true);
                    if (set.Count() != 2)
                        return; // the stop
                    converted.Check(NewestSent(), PixelsOf(set[0]), PixelsOf(set[1]));
                }
            });
        PairTally raw(sensor);
        while (raw.pairs < c.rawPairs) {
            Array<BufferPtr> set;
            camera.GetSyncRawFrames(set, true);
            ASSERT_EQ(set.Count(), 2u) << "after " << raw.pairs << " pairs";
            raw.Check(NewestSent(), {set[0].Body(), set[0].BodySize()}, {set[1].Body(), set[1].BodySize()});
        }
        camera.GetVideoController().SetAcquire(false);
        if (host.joinable())
            host.join();
        EXPECT_EQ(raw.mismatched, 0u);
        EXPECT_EQ(raw.unknown, 0u);
        EXPECT_EQ(converted.mismatched, 0u);
        EXPECT_EQ(converted.unknown, 0u);
        if (c.headerVersion == 1) {
            EXPECT_GT(converted.pairs, 0u);
        }
    }
}

} // namespace
