// The two-head camera: its second head's settings, the palettes chosen at
// each acquisition start, and the fetches of paired frames across a stop.

#include "CameraRig.h"
#include "cameras/VantorMPCamera.h"
#include "controls/Feature.h"
#include "core/Exception.h"
#include "sim/SecondHead.h"
#include "support/ErrorMessage.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace {

using namespace CVynUSB3;
using namespace VynCamerasTest;
using VynTestSupport::ExpectError;
using VynTestSupport::WaitUntil;

Sim::VideoModeModel SmallMode()
{
    namespace B = Sim::ModeBlock;
    Sim::VideoModeModel mode;
    mode.sensorWidth = 64;
    mode.sensorHeight = 16;
    mode.minSizeWord = B::Pair(8, 2);
    mode.unitSizeX = 4;
    mode.unitSizeY = 2;
    mode.unitStartX = 4;
    mode.unitStartY = 2;
    mode.offeredCodings = {0, 4}; // Mono 8, RGB 24
    return mode;
}

class TwoHeadCamera : public ::testing::Test {
protected:
    TwoHeadCamera()
    {
        rig.Add(Sim::TwoHeadCameraModel(1, SmallMode()));
        camera = rig.Make<VantorMPCamera>();
        camera->GetDevice().SetCamera(0);
    }

    SimulatedCameras rig;
    std::unique_ptr<VantorMPCamera> camera;
};

// Both settings of the second head belong to the camera's current mode and
// are refused while acquiring, the value left as it was.
TEST_F(TwoHeadCamera, SecondHeadSettingsAreRefusedDuringAcquisition)
{
    EXPECT_TRUE(camera->GetSecondaryVideoSourceAvailable());
    EXPECT_TRUE(camera->GetSecondaryVideoSourceEnabled());
    camera->SetSecondaryVideoSourceEnabled(false);
    EXPECT_FALSE(camera->GetSecondaryVideoSourceEnabled());
    camera->SetSecondaryVideoSourcePolarizedOutput(PolarizedOutput::AOLP);
    EXPECT_EQ(camera->GetSecondaryVideoSourcePolarizedOutput(), PolarizedOutput::AOLP);

    camera->GetVideoController().SetAcquire(true);
    ExpectError<InvalidOperationException>([&] { camera->SetSecondaryVideoSourceEnabled(true); },
                L"Cannot change SecondaryVideoSourceEnabled during acquisition.");
    ExpectError<InvalidOperationException>([&] { camera->SetSecondaryVideoSourcePolarizedOutput(PolarizedOutput::DOLP); },
                L"Cannot change SecondaryVideoSourcePolarizedOutput during acquisition.");
    camera->GetVideoController().SetAcquire(false);
    EXPECT_FALSE(camera->GetSecondaryVideoSourceEnabled());
    EXPECT_EQ(camera->GetSecondaryVideoSourcePolarizedOutput(), PolarizedOutput::AOLP);
}

TEST_F(TwoHeadCamera, SyncTimeoutIsTheLargerImageTimeout)
{
    const struct {
        uint32_t head0, head1;
    } cases[] = {{50, 7000}, {9000, 20}, {10000, 10000}};
    for (const auto& c : cases) {
        camera->GetVideoSource().SetImageTimeout(c.head0);
        camera->GetSecondaryVideoSourceObject().SetImageTimeout(c.head1);
        EXPECT_EQ(camera->GetSyncTimeout(), std::max(c.head0, c.head1));
    }
}

// With the second output off no set completes: a fetch without waiting
// answers at once, and a stop releases a fetch that waits. Outside
// acquisition a waiting fetch answers at once too.
TEST_F(TwoHeadCamera, AStopReleasesAWaitingSyncFetch)
{
    Array<BufferPtr> frames;
    camera->GetSyncFrames(frames, true); // before any acquisition: at once
    EXPECT_EQ(frames.Count(), 0u);
    camera->SetSecondaryVideoSourceEnabled(false);
    camera->GetVideoController().SetAcquire(true);
    camera->GetSyncFrames(frames, false);
    EXPECT_EQ(frames.Count(), 0u);

    std::optional<size_t> got;
    std::thread host([&] {
        Array<BufferPtr> waited;
        camera->GetSyncFrames(waited, true); // ImageTimeout: 10 s
        got = waited.Count();
    });
    ASSERT_TRUE(WaitUntil([&] { return camera->GetAggregator().GetProcessedSlot().GetWaiterCount() == 1; },
                          std::chrono::seconds(10)));
    camera->GetVideoController().SetAcquire(false);
    host.join();
    EXPECT_EQ(got, std::optional<size_t>(0));
    camera->GetSyncRawFrames(frames, true);
    EXPECT_EQ(frames.Count(), 0u); // at once, until the next start
}

// The palette in the converted frame's bitmap header: 256 BGRA entries
// after the 54 header bytes; none at all for colour output.
std::optional<std::array<uint32_t, 3>> PaletteEntries(const BufferPtr& frame)
{
    if (frame.HeaderSize() < 54 + 256 * 4)
        return std::nullopt;
    std::array<uint32_t, 3> entries{};
    const size_t indices[] = {0, 128, 255};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* entry = frame.Data() + 54 + 4 * indices[i];
        entries[i] = uint32_t{entry[0]} | uint32_t{entry[1]} << 8 | uint32_t{entry[2]} << 16 | uint32_t{entry[3]} << 24;
    }
    return entries;
}

TEST_F(TwoHeadCamera, FalseColoursOnlyForDegreeOrAngleOfMonochromePolarisation)
{
    // Blue, grey 128, yellow, as blue, green, red and alpha bytes.
    const std::array<uint32_t, 3> falseColours{0xFF0000FFu, 0xFF808080u, 0xFFFFFF00u};
    const struct {
        const char* name;
        ColorCoding coding;
        bool thresholdsOn;
        PolarizedOutput head0, head1;
        bool palette0, palette1;
    } cases[] = {
        {"Mono8, DOLP on head 0", ColorCoding::Mono8, true, PolarizedOutput::DOLP, PolarizedOutput::Pixel0, true,
         false},
        {"Mono8, AOLP on head 1", ColorCoding::Mono8, true, PolarizedOutput::Stokes0, PolarizedOutput::AOLP, false,
         true},
        {"thresholds off", ColorCoding::Mono8, false, PolarizedOutput::DOLP, PolarizedOutput::AOLP, false, false},
        {"RGB24", ColorCoding::RGB24, true, PolarizedOutput::DOLP, PolarizedOutput::AOLP, false, false},
    };
    VideoController& video = camera->GetVideoController();
    EXPECT_EQ(camera->GetPalette()[0], falseColours[0]);
    EXPECT_EQ(camera->GetPalette()[128], falseColours[1]);
    EXPECT_EQ(camera->GetPalette()[255], falseColours[2]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video.SetColorCoding(c.coding);
        camera->GetFeatureController().SetFeatureOn(Feature::PolarizedSaturationThresholds, c.thresholdsOn);
        video.SetPolarizedOutput(c.head0);
        camera->SetSecondaryVideoSourcePolarizedOutput(c.head1);
        video.SetAcquire(true);
        const BufferPtr frames[] = {camera->GetVideoSource().GetImagePtr(true),
                                    camera->GetSecondaryVideoSourceObject().GetImagePtr(true)};
        video.SetAcquire(false);
        const bool expected[] = {c.palette0, c.palette1};
        for (int head = 0; head < 2; ++head) {
            ASSERT_TRUE(frames[head]) << "head " << head;
            const std::optional<std::array<uint32_t, 3>> entries = PaletteEntries(frames[head]);
            if (c.coding == ColorCoding::RGB24) {
                EXPECT_FALSE(entries) << "head " << head;
                continue;
            }
            ASSERT_TRUE(entries) << "head " << head;
            EXPECT_EQ(*entries == falseColours, expected[head]) << "head " << head;
        }
    }
}

} // namespace
