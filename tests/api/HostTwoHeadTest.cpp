// The two-head camera as a host sees it (public headers only), on the
// library's simulated two-head camera.
#include "VynUSB3/VynUSB3.h"

#include "api/HostSupport.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VynTestSupport::WaitUntil;

using VynHostTest::Raised;

using SimulatedTwoHead = VynHostTest::WithSimulatedCamera<VynUSB3::UsbBackend::SimulatedTwoHead>;

class HostTwoHead : public SimulatedTwoHead {
protected:
    void SetUp() override
    {
        camera = std::make_unique<VynUSB3::VantorMPCamera>();
        camera->SetCamera(0);
        camera->SetSecondaryVideoSourceEnabled(true); // the camera keeps it between tests
        camera->SetImageTimeout(5000);
        camera->GetSecondaryVideoSource()->SetImageTimeout(5000);
    }
    std::unique_ptr<VynUSB3::VantorMPCamera> camera;
};

// Each head converts into its own bitmap coding, so the coding of a frame
// tells its head.
TEST_F(HostTwoHead, SyncFramesArePairsHeadZeroFirst)
{
    const std::shared_ptr<VynUSB3::VideoSource> head1 = camera->GetSecondaryVideoSource();
    ASSERT_TRUE(camera->GetSecondaryVideoSourceAvailable());
    camera->SetAutoBitmapColorCoding(false);
    head1->SetAutoBitmapColorCoding(false);
    camera->SetBitmapColorCoding(VynUSB3::ColorCoding::Mono8);
    head1->SetBitmapColorCoding(VynUSB3::ColorCoding::BGR24);

    camera->SetAcquire(true);
    for (int pair = 0; pair < 3; ++pair) {
        const std::vector<VynUSB3::BufferPtr> frames = camera->GetSyncFrames();
        ASSERT_EQ(frames.size(), 2u) << "pair " << pair;
        EXPECT_EQ(frames[0].GetColorCoding(), VynUSB3::ColorCoding::Mono8);
        EXPECT_EQ(frames[1].GetColorCoding(), VynUSB3::ColorCoding::BGR24);
        EXPECT_EQ(frames[0].GetWidth(), frames[1].GetWidth());
        EXPECT_EQ(frames[0].GetHeight(), frames[1].GetHeight());
    }
    const std::vector<VynUSB3::BufferPtr> raw = camera->GetSyncRawFrames(true);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_TRUE(raw[0].GetRaw() && raw[1].GetRaw());
    EXPECT_FALSE(raw[0] == raw[1]);
    camera->SetAcquire(false);
}

// With the second output off no pair completes: a fetch without waiting
// answers at once, a stop releases one that waits, and the setting is
// refused while acquiring.
TEST_F(HostTwoHead, AStopReleasesAWaitingFetchAndTheSecondHeadsSettingsWaitForIt)
{
    camera->SetSecondaryVideoSourceEnabled(false);
    camera->SetAcquire(true);
    EXPECT_TRUE(camera->GetSyncFrames(false).empty());
    std::atomic<bool> returned{false};
    std::optional<size_t> got;
    std::thread host([&] {
        got = camera->GetSyncFrames().size();
        returned.store(true);
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned.load()) << "the fetch did not wait";
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { camera->SetSecondaryVideoSourceEnabled(true); }),
              "Cannot change SecondaryVideoSourceEnabled during acquisition.");
    camera->SetAcquire(false);
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 20s)) << "the stop left the fetch waiting";
    host.join();
    EXPECT_EQ(got, std::optional<size_t>(0));
    EXPECT_FALSE(camera->GetSecondaryVideoSourceEnabled());

    camera->SetSecondaryVideoSourcePolarizedOutput(VynUSB3::PolarizedOutput::AOLP);
    EXPECT_EQ(camera->GetSecondaryVideoSourcePolarizedOutput(), VynUSB3::PolarizedOutput::AOLP);
    EXPECT_EQ(Raised<VynUSB3::ArgumentException>([&] {
                  camera->SetSecondaryVideoSourcePolarizedOutput(static_cast<VynUSB3::PolarizedOutput>(14));
              }),
              "Invalid PolarizedOutput id.");
    EXPECT_EQ(camera->GetSecondaryVideoSourcePolarizedOutput(), VynUSB3::PolarizedOutput::AOLP);
}

// The second head's object: one object, the sender of its own events, and
// silenced and refusing once the camera is disposed.
TEST_F(HostTwoHead, TheSecondaryVideoSourceIsOneObjectThatGoesWithTheCamera)
{
    const std::shared_ptr<VynUSB3::VideoSource> head1 = camera->GetSecondaryVideoSource();
    EXPECT_EQ(camera->GetSecondaryVideoSource(), head1);
    std::atomic<int> frames{0};
    std::atomic<bool> disposed{false};
    std::atomic<bool> calledAfterDispose{false};
    std::atomic<VynUSB3::Interfaces::IVideoSource*> sender{nullptr};
    head1->FrameAcquired().Add([&](VynUSB3::Interfaces::IVideoSource& from, const VynUSB3::EventArgs&) {
        if (disposed.load())
            calledAfterDispose.store(true);
        sender.store(&from);
        ++frames;
    });
    camera->SetAcquire(true);
    ASSERT_TRUE(WaitUntil([&] { return frames.load() >= 2; }, 20s));
    EXPECT_EQ(sender.load(), static_cast<VynUSB3::Interfaces::IVideoSource*>(head1.get()));

    camera->Dispose(); // still acquiring
    disposed.store(true);
    std::this_thread::sleep_for(100ms); // time for frames that would still come
    EXPECT_FALSE(calledAfterDispose.load());
    const std::string disposal = "The camera object has been disposed.";
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { head1->GetImageTimeout(); }), disposal);
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { camera->GetSecondaryVideoSource(); }), disposal);
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { camera->GetSyncFrames(false); }), disposal);
}

} // namespace
