// The two-head camera's facade on the simulated two-head camera a host picks:
// each raw pair holds head 0's and then head 1's picture of one frame, as
// the camera sent them.
#include "VynUSB3/Cameras.h"
#include "VynUSB3/UsbBackend.h"
#include "api/PublicConversions.h"
#include "api/UsbBackendChoice.h"
#include "sim/Camera.h"
#include "sim/FrameStreamer.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace VynTest {
namespace {

namespace Sim = CVynUSB3::Sim;

std::span<const uint8_t> BodyOf(const VynUSB3::BufferPtr& frame)
{
    const CVynUSB3::BufferPtr& native = frame.Handle().frame;
    return {native.Body(), native.BodySize()};
}

class PublicTwoHead : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", CVynUSB3::TwoHeadSimulatedCamera());
        sim = chosen.simulatedCamera;
        CVynUSB3::InstallUsbBackend(std::move(chosen));
        camera = std::make_unique<VynUSB3::VantorMPCamera>();
        camera->SetCamera(0);
        camera->SetColorCoding(VynUSB3::ColorCoding::Mono8);
        camera->SetImageTimeout(5000);
    }
    void TearDown() override
    {
        camera.reset();
        sim.reset();
        VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated);
    }

    // The frame whose head-0 picture `image` is, among the last ones sent.
    std::optional<uint32_t> Identify(Sim::TestPattern::FrameRenderer& expected, std::span<const uint8_t> image)
    {
        const auto newest = static_cast<uint32_t>(sim->GetStreamer().GetFramesSent());
        for (uint32_t back = 0; back < 64 && back <= newest; ++back) {
            if (std::ranges::equal(expected.Image(0, newest - back), image))
                return newest - back;
        }
        return std::nullopt;
    }

    std::shared_ptr<Sim::Camera> sim;
    std::unique_ptr<VynUSB3::VantorMPCamera> camera;
};

TEST_F(PublicTwoHead, EachRawPairIsHeadZeroThenHeadOneOfOneFrame)
{
    // The sensor image of the current mode, Mono 8, unflipped.
    Sim::StreamSettings sensor;
    sensor.width = camera->GetImageSizeX();
    sensor.height = camera->GetImageSizeY();
    sensor.colorCoding = 0;
    sensor.flip = 0;
    Sim::TestPattern::FrameRenderer expected(sensor);
    camera->SetAcquire(true);
    for (int pair = 0; pair < 5; ++pair) {
        const std::vector<VynUSB3::BufferPtr> frames = camera->GetSyncRawFrames();
        ASSERT_EQ(frames.size(), 2u) << "pair " << pair;
        const std::optional<uint32_t> number = Identify(expected, BodyOf(frames[0]));
        ASSERT_TRUE(number) << "pair " << pair << ": the first frame is none of head 0's last pictures";
        EXPECT_TRUE(std::ranges::equal(expected.Image(1, *number), BodyOf(frames[1])))
            << "pair " << pair << ": the second frame is not head 1's picture of frame " << *number;
    }
    camera->SetAcquire(false);
}

} // namespace
} // namespace VynTest
