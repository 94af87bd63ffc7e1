// Each simulated camera starts its paced frames one period apart on its own
// schedule, and a frame-rate change during acquisition paces the frames
// that follow it at once, not from the next acquisition on.
#include "StreamLink.h"

#include "sim/SecondHead.h"
#include "sim/VideoRegisterMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <map>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

using PaceClock = std::chrono::steady_clock;

VideoModeModel PacedMode()
{
    VideoModeModel mode;
    mode.sizeX = 64;
    mode.sizeY = 8;
    mode.frameRate = 50.0f;
    return mode;
}

CameraModel PacedFullCamera()
{
    CameraModel model = CameraModel::ForFamily(5);
    model.video = SimVideo{};
    model.video->modes[0] = PacedMode();
    return model;
}

CameraModel PacedReducedCamera()
{
    CameraModel model = CameraModel::ForReducedCamera(L"R1");
    model.video->modes[0] = PacedMode();
    return model;
}

// The start of each frame of head 0 the camera sent, by frame number.
std::map<uint32_t, PaceClock::time_point> FrameStarts(const FrameStreamer& streamer)
{
    std::map<uint32_t, PaceClock::time_point> starts;
    for (const SentFrame& frame : streamer.GetSentFrames())
        if (frame.head == 0)
            starts[frame.frame] = frame.start;
    return starts;
}

// The steps between frames that follow each other, from frame `from` on.
std::vector<PaceClock::duration> StartSteps(const std::map<uint32_t, PaceClock::time_point>& starts, uint32_t from)
{
    std::vector<PaceClock::duration> steps;
    for (auto it = starts.lower_bound(from); it != starts.end(); ++it)
        if (const auto next = starts.find(it->first + 1); next != starts.end())
            steps.push_back(next->second - it->second);
    return steps;
}

// One period apart, or (a camera held up for more than a period) later,
// never sooner.
void ExpectOnePeriodApart(std::vector<PaceClock::duration> steps, PaceClock::duration period)
{
    ASSERT_GE(steps.size(), 2u);
    for (PaceClock::duration step : steps)
        EXPECT_GE(step, period);
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(steps[steps.size() / 2], period);
}

} // namespace

TEST(SimFramePace, EachCameraAppliesAFrameRateChangeAtTheNextFrame)
{
    struct Case {
        const char* name;
        CameraModel model;
    };
    const Case cases[] = {
        {"full camera", PacedFullCamera()},
        {"two-head camera", TwoHeadCameraModel(1, PacedMode())},
        {"reduced camera", PacedReducedCamera()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCamera link(c.model);
        FrameStreamer& streamer = link.camera.GetStreamer();
        VideoRegisterMap& video = *link.camera.GetVideo();
        const uint32_t rate = video.GetModeBlock(video.GetCurrentMode())->AddressOf(ModeBlock::FrameRate);
        link.SetAcquisition(true);
        ASSERT_TRUE(streamer.WaitForFramesSent(4, 60000ms));
        ExpectOnePeriodApart(StartSteps(FrameStarts(streamer), 0), 20ms);

        ASSERT_EQ(link.camera.GetRegisters().WriteQuadlet(rate, std::bit_cast<uint32_t>(25.0f)), 0);
        // The frame waiting now may keep the old pace; the one after it cannot.
        const uint32_t changed = FrameStarts(streamer).rbegin()->first + 1;
        ASSERT_TRUE(streamer.WaitForFramesSent(streamer.GetFramesSent() + 5, 60000ms));
        link.SetAcquisition(false);
        ExpectOnePeriodApart(StartSteps(FrameStarts(streamer), changed), 40ms);
    }
}
